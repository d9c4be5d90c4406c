#include "client/gui/QuestionCell.h"

#include <QMouseEvent>
#include <QPainter>

namespace vm {

// A numbered label that reports left-clicks with its number and draws its mark over the text.
// SetMark stores the mark and repaints. paintEvent draws the number first and then the mark's
// lines on top.
QuestionCell::QuestionCell(int number, QWidget* parent) : QLabel(QString::number(number), parent), number_(number) {
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void QuestionCell::SetMark(Mark mark) {
    // Setting the same mark again skips the repaint.
    if (mark == mark_) return;
    mark_ = mark;
    update();
}

void QuestionCell::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the cell counts, so a press dragged off the cell does not click it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(number_);
    QLabel::mouseReleaseEvent(event);
}

void QuestionCell::paintEvent(QPaintEvent* event) {
    // The base class draws the number first, so the mark is drawn over it.
    QLabel::paintEvent(event);
    if (mark_ == Mark::None) return;
    // Red strike for an answered question, green tick or red cross in the
    // review; 2-pixel lines at the cell's own coordinates.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor red(255, 0, 0), green(0, 255, 0);
    switch (mark_) {
    case Mark::Answered:
        p.setPen(QPen(red, 2));
        // The coordinates are fixed pixels and do not follow the cell's size.
        p.drawLine(5, 7, 25, 7);
        break;
    case Mark::Correct: {
        p.setPen(QPen(green, 2));
        const QPoint tick[] = {{8, 6}, {12, 14}, {22, 1}};
        p.drawPolyline(tick, 3);
        break;
    }
    case Mark::Wrong:
        p.setPen(QPen(red, 2));
        p.drawLine(8, 1, 22, 14);
        p.drawLine(22, 1, 8, 14);
        break;
    case Mark::None:
        break;
    }
}

}  // namespace vm

// One numbered cell of the exam window's question grid. A click on it shows
// its question; it carries the mark of its question: struck through when
// answered, and in the review a tick or a cross.
#pragma once

#include <QLabel>

namespace vm {

class QuestionCell : public QLabel {
    Q_OBJECT
public:
    enum class Mark { None, Answered, Correct, Wrong };

    QuestionCell(int number, QWidget* parent);
    int Number() const { return number_; }
    void SetMark(Mark mark);
    Mark CurrentMark() const { return mark_; }

signals:
    void clicked(int number);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
    Mark mark_ = Mark::None;
};

}  // namespace vm

#include "common/gui/KeyFilter.h"

#include <QApplication>
#include <QKeyEvent>

namespace vm::gui {

KeyFilter* KeyFilter::Install(QWidget* window, Space space) {
    auto* filter = new KeyFilter(window, space);
    // Key presses go to the focused control first; an application-wide
    // filter sees them before any control of the window does.
    qApp->installEventFilter(filter);
    return filter;
}

KeyFilter::KeyFilter(QWidget* window, Space space) : QObject(window), window_(window), space_(space) {}

bool KeyFilter::Swallows(int key) const {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Space:
        return space_ == Space::Swallow;
    default:
        return false;
    }
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_ || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != window_ && !window_->isAncestorOf(widget)) return false;
    return Swallows(static_cast<QKeyEvent*>(event)->key());
}

}  // namespace vm::gui

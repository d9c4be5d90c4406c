// Helpers for window tests: act on a modal window once it is open (the test
// itself is blocked in the window's exec() meanwhile).
#pragma once

#include <functional>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace vm::test {

// Calls `action` with the active modal window as soon as one is open. Polls
// from the event loop, so it works while exec() of the window runs.
inline void WhenModalOpens(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
}

}  // namespace vm::test

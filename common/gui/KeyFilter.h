// Keeps Enter and Esc (and, where asked, the space bar) from reaching a main
// window or any control in it: their key presses are swallowed before a
// control sees them, so neither key closes the window or presses a button.
// Dialogs opened over the window (message boxes, notices) are windows of
// their own and keep their keys.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vm::gui {

class KeyFilter : public QObject {
    Q_OBJECT
public:
    enum class Space { Pass, Swallow };

    // Watches `window` and its controls; lives as long as the window.
    static KeyFilter* Install(QWidget* window, Space space);

    // True when a key press of `key` is swallowed.
    bool Swallows(int key) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyFilter(QWidget* window, Space space);

    QPointer<QWidget> window_;
    Space space_;
};

}  // namespace vm::gui

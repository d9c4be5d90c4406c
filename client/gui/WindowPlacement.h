// How the Client's two windows sit on the desktop: over the whole work area,
// without a caption to drag, and without a button on the task bar.
#pragma once

#include <QRect>
#include <QWidget>

namespace vm {

// The desktop's work area (the screen without panels) of the primary screen.
QRect WorkArea();

// Asks the window manager to leave the window off the task bar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER). Call before the
// window is shown; does nothing where there is no X display.
void KeepOffTaskBar(QWidget* window);

}  // namespace vm

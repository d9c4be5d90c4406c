/*
 * Gives the primary screen's work area and asks the window manager, through raw X11 requests on
 * Qt's own connection, to keep a window off the task bar and pager.
 */
#include "client/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace vm {

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 x 768 area is assumed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void KeepOffTaskBar(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Returns when the platform is not X11, for example Qt's offscreen platform.
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        // A failed intern gives XCB_ATOM_NONE.
        const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return a;
    };
    // winId() creates the native window if it does not exist yet, so the property can be set
    // before the window is shown.
    const xcb_window_t id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t states[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};
    // Qt keeps the states it does not manage itself when it maps the window.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2, states);
    // The flush sends the request now instead of leaving it buffered.
    xcb_flush(c);
}

}  // namespace vm

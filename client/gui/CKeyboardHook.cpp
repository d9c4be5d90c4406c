#include "client/gui/CKeyboardHook.h"

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include "client/core/KeyLockRules.h"
#include "common/ui/Messages.h"

namespace vm {
namespace detail {
namespace {

// The virtual-key code of the physical key whose unshifted or shifted symbol
// is `sym`, or 0 for keys the lock-down never looks at.
unsigned VirtualKeyOf(xcb_keysym_t sym) {
    switch (sym) {
    case XK_Super_L: return vk::LeftWindows;
    case XK_Super_R: return vk::RightWindows;
    case XK_Escape: return vk::Escape;
    case XK_Tab: return vk::Tab;
    case XK_grave: return vk::Grave;
    case XK_Delete: return vk::Delete;
    case XK_KP_Delete:
    case XK_KP_Decimal: return vk::Decimal;
    default: return 0;
    }
}

struct Grab {
    xcb_keycode_t key;
    uint16_t modifiers;
};

}  // namespace

// One connection to the X display holding the passive grabs, and a thread
// that reads and discards the events the grabs bring.
class KeyGrabs {
public:
    // nullptr when the display is missing or refuses a grab.
    static std::shared_ptr<KeyGrabs> Install();
    ~KeyGrabs();

private:
    KeyGrabs() = default;
    bool Grab();
    void Ungrab();
    void Drain();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    std::vector<detail::Grab> grabs_;
    int stopFd_ = -1;
    std::thread reader_;
};

std::shared_ptr<KeyGrabs> KeyGrabs::Install() {
    std::shared_ptr<KeyGrabs> grabs(new KeyGrabs);
    int screenNumber = 0;
    grabs->connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(grabs->connection_)) return nullptr;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(grabs->connection_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return nullptr;
    grabs->root_ = it.data->root;
    if (!grabs->Grab()) return nullptr;
    grabs->stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (grabs->stopFd_ < 0) return nullptr;
    grabs->reader_ = std::thread(&KeyGrabs::Drain, grabs.get());
    return grabs;
}

bool KeyGrabs::Grab() {
    xcb_connection_t* c = connection_;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_keycode_t minKey = setup->min_keycode, maxKey = setup->max_keycode;

    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, minKey, uint8_t(maxKey - minKey + 1)), nullptr);
    xcb_get_modifier_mapping_reply_t* mods =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (!map || !mods) {
        free(map);
        free(mods);
        return false;
    }
    const int perKey = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    auto symOf = [&](xcb_keycode_t key, int level) -> xcb_keysym_t {
        if (key < minKey || key > maxKey || level >= perKey) return 0;
        return syms[(key - minKey) * perKey + level];
    };

    // Which modifier bit the Alt keys set (Mod1 on nearly every keymap), and
    // which bits any key sets at all: Shift, Caps Lock, Ctrl, Alt, Num Lock,
    // the Windows keys, AltGr. A bit that no key sets never shows up in a
    // key event's state and needs no grabs.
    uint16_t altMask = 0;
    uint16_t usedMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL;
    const xcb_keycode_t* modKeys = xcb_get_modifier_mapping_keycodes(mods);
    for (int bit = 0; bit < 8; ++bit) {
        for (int j = 0; j < mods->keycodes_per_modifier; ++j) {
            const xcb_keycode_t key = modKeys[bit * mods->keycodes_per_modifier + j];
            if (key == 0) continue;
            usedMask |= uint16_t(1u << bit);
            for (int level = 0; level < 2; ++level) {
                const xcb_keysym_t s = symOf(key, level);
                if (s == XK_Alt_L || s == XK_Alt_R) altMask |= uint16_t(1u << bit);
            }
        }
    }
    if (!altMask) altMask = XCB_MOD_MASK_1;
    usedMask |= altMask;

    // Grabs for every key of the table under every modifier state in which
    // the table swallows it, Num Lock and Caps Lock on or off. A key that is
    // swallowed whatever the state (the Windows keys) takes one grab for any
    // modifiers.
    std::vector<xcb_void_cookie_t> cookies;
    auto grab = [&](xcb_keycode_t key, uint16_t modifiers) {
        grabs_.push_back({key, modifiers});
        cookies.push_back(xcb_grab_key_checked(c, 0, root_, modifiers, key, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    };
    for (int key = minKey; key <= maxKey; ++key) {
        unsigned virtualKey = VirtualKeyOf(symOf(xcb_keycode_t(key), 0));
        if (!virtualKey) virtualKey = VirtualKeyOf(symOf(xcb_keycode_t(key), 1));
        if (!virtualKey) continue;
        if (IsKeySwallowed(virtualKey, false, false) && IsKeySwallowed(virtualKey, true, false) &&
            IsKeySwallowed(virtualKey, false, true) && IsKeySwallowed(virtualKey, true, true)) {
            grab(xcb_keycode_t(key), XCB_MOD_MASK_ANY);
            continue;
        }
        // Every subset of the used bits, the empty one last.
        for (uint16_t state = usedMask;; state = uint16_t((state - 1) & usedMask)) {
            if (IsKeySwallowed(virtualKey, state & XCB_MOD_MASK_CONTROL, state & altMask)) {
                grab(xcb_keycode_t(key), state);
            }
            if (state == 0) break;
        }
    }
    free(map);
    free(mods);

    bool refused = grabs_.empty();
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            refused = true;
            free(error);
        }
    }
    if (refused) Ungrab();
    return !refused;
}

void KeyGrabs::Ungrab() {
    // Only grabs of this connection are released; others' grabs are untouched.
    for (const detail::Grab& g : grabs_) xcb_ungrab_key(connection_, g.key, root_, g.modifiers);
    grabs_.clear();
    xcb_flush(connection_);
}

void KeyGrabs::Drain() {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) free(event);
        if (xcb_connection_has_error(connection_)) return;
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
    }
}

KeyGrabs::~KeyGrabs() {
    if (reader_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(stopFd_, &one, sizeof one);
        reader_.join();
    }
    if (stopFd_ >= 0) close(stopFd_);
    if (connection_) {
        if (!xcb_connection_has_error(connection_)) {
            Ungrab();
            // Wait until the display has released the grabs.
            free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        }
        xcb_disconnect(connection_);
    }
}

}  // namespace detail

namespace {
std::mutex g_grabsMutex;
std::weak_ptr<detail::KeyGrabs> g_grabs;
}  // namespace

CKeyboardHook::CKeyboardHook() {
    {
        std::lock_guard lock(g_grabsMutex);
        grabs_ = g_grabs.lock();
        if (!grabs_) {
            grabs_ = detail::KeyGrabs::Install();
            g_grabs = grabs_;
        }
    }
    if (!grabs_) ShowMessage("安装钩子失败!");
}

CKeyboardHook::~CKeyboardHook() {
    std::lock_guard lock(g_grabsMutex);
    grabs_.reset();
}

}  // namespace vm

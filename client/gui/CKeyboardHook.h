// The exam's keyboard lock-down. While an object of this class exists, the
// Windows (Super) keys and the task-switching combinations of the key table
// (client/core/KeyLockRules.h) reach no program on the desktop: they are taken
// by passive key grabs on the X display's root window, and the grabbed
// events are read and thrown away.
//
// The exam window owns one: its constructor installs the lock-down and its
// destructor removes it. Where it cannot be installed (no X display, a display
// that refuses the grabs) the message "安装钩子失败!" is shown and the exam goes
// on without it. Several objects may exist at once; each holds its own claim
// on the grabs, and the grabs stay until the last claim is released.
#pragma once

#include <memory>

namespace vm {

namespace detail {
class KeyGrabs;
}

class CKeyboardHook {
public:
    CKeyboardHook();
    ~CKeyboardHook();
    CKeyboardHook(const CKeyboardHook&) = delete;
    CKeyboardHook& operator=(const CKeyboardHook&) = delete;

    bool Installed() const { return grabs_ != nullptr; }

private:
    std::shared_ptr<detail::KeyGrabs> grabs_;
};

}  // namespace vm

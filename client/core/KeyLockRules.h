// Which keys the exam's keyboard lock-down swallows, in the virtual-key codes
// of the desktop platform the client was first written for. The decision
// depends only on the key and on whether Ctrl and Alt (either side) are
// physically down; key-down and key-up are treated alike.
#pragma once

namespace vm {

namespace vk {
inline constexpr unsigned Tab = 0x09;
inline constexpr unsigned Escape = 0x1B;
inline constexpr unsigned Delete = 0x2E;
inline constexpr unsigned LeftWindows = 0x5B;
inline constexpr unsigned RightWindows = 0x5C;
inline constexpr unsigned Decimal = 0x6E;  // the keypad's decimal key
inline constexpr unsigned F4 = 0x73;
inline constexpr unsigned Grave = 0xC0;    // the key left of 1 (` and ~)
}  // namespace vk

// True when the lock-down swallows the key:
//   either Windows key                      always
//   Esc                                     with Ctrl or Alt down
//   Tab, `                                  with Alt down
//   Delete, keypad decimal                  with Ctrl and Alt down
// Every other key passes, Alt+F4 included.
bool IsKeySwallowed(unsigned virtualKey, bool ctrlDown, bool altDown);

}  // namespace vm

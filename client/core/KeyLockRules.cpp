/*
 * Decides from the key code and the Ctrl and Alt states whether the lock-down swallows a key;
 * Delete needs both modifiers down.
 */
#include "client/core/KeyLockRules.h"

namespace vm {

bool IsKeySwallowed(unsigned virtualKey, bool ctrlDown, bool altDown) {
    switch (virtualKey) {
    case vk::LeftWindows:
    case vk::RightWindows:
        return true;
    case vk::Escape:
        return ctrlDown || altDown;
    case vk::Tab:
    case vk::Grave:
        return altDown;
    case vk::Delete:
    case vk::Decimal:
        return ctrlDown && altDown;
    default:
        return false;
    }
}

}  // namespace vm

/*
 * Tests the key-swallowing rules used when the keyboard is locked. One test checks a table of keys
 * against all four Ctrl/Alt combinations. The other test confirms that no key outside the listed
 * set is swallowed, even with both modifiers held.
 */
#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

#include "client/core/KeyLockRules.h"

namespace vm {
namespace {

// Each row pairs a key code with the expected result of IsKeySwallowed for each modifier
// combination.
struct KeyCase {
    const char* name;
    unsigned key;
    // Swallowed with: no modifier, Ctrl, Alt, Ctrl+Alt.
    bool plain, ctrl, alt, ctrlAlt;
};

TEST(KeyLockRulesTest, WholeTableOverEveryCtrlAltState) {
    const KeyCase cases[] = {
        {"left Windows", vk::LeftWindows, true, true, true, true},
        {"right Windows", vk::RightWindows, true, true, true, true},
        {"Esc", vk::Escape, false, true, true, true},
        {"Tab", vk::Tab, false, false, true, true},
        {"grave", vk::Grave, false, false, true, true},
        {"Delete", vk::Delete, false, false, false, true},
        {"keypad decimal", vk::Decimal, false, false, false, true},
        {"F4", vk::F4, false, false, false, false},
        {"Alt itself (VK_MENU)", 0x12, false, false, false, false},
        {"left Alt (VK_LMENU)", 0xA4, false, false, false, false},
        {"Ctrl itself (VK_CONTROL)", 0x11, false, false, false, false},
        {"Enter", 0x0D, false, false, false, false},
        {"Space", 0x20, false, false, false, false},
        {"letter A", 0x41, false, false, false, false},
        {"Backspace", 0x08, false, false, false, false},
        {"Applications key", 0x5D, false, false, false, false},
    };
    for (const KeyCase& c : cases) {
        // Labels any failure with the case name, so the failing row can be identified.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsKeySwallowed(c.key, false, false), c.plain);
        EXPECT_EQ(IsKeySwallowed(c.key, true, false), c.ctrl);
        EXPECT_EQ(IsKeySwallowed(c.key, false, true), c.alt);
        EXPECT_EQ(IsKeySwallowed(c.key, true, true), c.ctrlAlt);
    }
}

// Ctrl+Alt is the strictest state, since every listed key in the table above is swallowed under
// it. A key that passes here is therefore not swallowed in any combination.
TEST(KeyLockRulesTest, OnlyTheListedKeysAreEverSwallowed) {
    const unsigned listed[] = {vk::Tab,         vk::Escape,       vk::Delete, vk::LeftWindows,
                               vk::RightWindows, vk::Decimal, vk::Grave};
    // The loop covers every one-byte key code from 0 through 255. Because key is unsigned, the
    // loop ends after 0xFF.
    for (unsigned key = 0; key <= 0xFF; ++key) {
        const bool isListed = std::find(std::begin(listed), std::end(listed), key) != std::end(listed);
        if (!isListed) {
            EXPECT_FALSE(IsKeySwallowed(key, true, true)) << std::hex << key;
        }
    }
}

}  // namespace
}  // namespace vm

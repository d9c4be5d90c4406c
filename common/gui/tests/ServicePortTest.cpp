// The service port of both desktop programs: 5561 unless VELMORA_PORT names another.
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/gui/ServicePort.h"
#include "common/ui/Messages.h"

namespace vm::gui {
namespace {

// Each case sets or clears VELMORA_PORT and checks both the port and the recorded messages.
// Accepted values, including the empty string and a leading zero, give their port or 5561 with no
// message. Refused ones give 5561 with exactly one message.
TEST(ServicePort, FromTheEnvironmentOrTheServicesOwn) {
    struct Case {
        const char* value;  // nullptr: unset
        std::uint16_t port;
        bool refused;
    } cases[] = {
        {nullptr, 5561, false}, {"", 5561, false},     {"6000", 6000, false}, {"06000", 6000, false},
        {"65535", 65535, false}, {"0", 5561, true},    {"65536", 5561, true}, {"12ab", 5561, true},
        {" 6000", 5561, true},  {"-6000", 5561, true},
    };
    for (const Case& c : cases) {
        // A fresh sink for each case, so the count checked below covers only this case's call.
        RecordingSink messages;
        ScopedMessageSink scope(&messages);
        if (c.value) {
            // The overwrite flag 1 replaces the value left by the previous case.
            setenv("VELMORA_PORT", c.value, 1);
        } else {
            unsetenv("VELMORA_PORT");
        }
        EXPECT_EQ(ServicePortFromEnvironment(), c.port) << (c.value ? c.value : "(unset)");
        // ASSERT rather than EXPECT, so the [0] below is never reached when nothing was recorded.
        ASSERT_EQ(messages.Messages().size(), c.refused ? 1u : 0u) << (c.value ? c.value : "(unset)");
        if (c.refused) {
            EXPECT_EQ(messages.Messages()[0].text,
                      std::string("环境变量 VELMORA_PORT 不是有效的端口号：") + c.value + "，使用端口 5561。");
        }
    }
    // Cleared so the last case's value does not leak into later tests in the same process.
    unsetenv("VELMORA_PORT");
}

}  // namespace
}  // namespace vm::gui

/*
 * Checks JsonString against expected JSON texts, including an empty text, UTF-8 kept as it is and
 * an embedded zero byte.
 */
#include "common/text/JsonText.h"

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(JsonTextTest, EscapesWhatJsonRequires) {
    // 0x7F lies outside the control characters JSON requires escaped, so the sixth case expects it
    // raw.
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain 考生 1|2", R"("plain 考生 1|2")"},
        {"say \"no\"", R"("say \"no\"")"},
        {"a\\b", R"("a\\b")"},
        {"1\n2\r3\t4", R"("1\n2\r3\t4")"},
        {std::string("\x01\x1f", 2) + "\x7f", "\"\\u0001\\u001f\x7f\""},
        {std::string("nul\0end", 7), R"("nul\u0000end")"},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << json;
}

}  // namespace
}  // namespace vm

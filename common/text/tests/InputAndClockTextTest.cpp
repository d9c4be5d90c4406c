/*
 * Tests the clock and countdown texts of the exam window and the dotted IPv4 parser.
 */
#include <regex>

#include <gtest/gtest.h>

#include "common/text/ClockText.h"
#include "common/text/InputText.h"

namespace vm {
namespace {

TEST(ClockText, DateWithUnitsIdeographicSpaceAndTime) {
    // Only the shape is checked, because time 0 gives a different local date in each time zone.
    EXPECT_TRUE(std::regex_match(ClockText(0), std::regex("\\d{4}年\\d\\d月\\d\\d日　\\d\\d:\\d\\d:\\d\\d")))
        << ClockText(0);
}

TEST(CountdownText, HoursMinutesSeconds) {
    EXPECT_EQ(CountdownText(59), "倒计时：00:00:59");
    // 5399 seconds is 1 hour, 29 minutes and 59 seconds.
    EXPECT_EQ(CountdownText(90 * 60 - 1), "倒计时：01:29:59");
    EXPECT_EQ(CountdownText(0), "倒计时：00:00:00");
    EXPECT_EQ(CountdownText(-5), "倒计时：00:00:00");
}

TEST(ParseIPv4, OnlyACompleteDottedQuad) {
    EXPECT_EQ(ParseIPv4("192.168.1.20"), 0xC0A80114u);
    EXPECT_EQ(ParseIPv4("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(ParseIPv4("0.0.0.0"), 0u);
    EXPECT_EQ(ParseIPv4("255.255.255.255"), 0xFFFFFFFFu);
    // Leading zeros are accepted as long as each part has at most three digits.
    EXPECT_EQ(ParseIPv4("010.001.000.009"), 0x0A010009u);
    // Covers blanks, missing or extra parts, a value above 255, a four-digit part, letters and
    // commas.
    for (const char* bad : {"", "...", "192.168.1", "192.168.1.", "192.168..20", "256.1.1.1",
                            "1.2.3.4.5", "1.2.3.4 ", " 1.2.3.4", "1.2.3.0004", "a.b.c.d", "1,2,3,4"}) {
        EXPECT_EQ(ParseIPv4(bad), std::nullopt) << '"' << bad << '"';
    }
}

}  // namespace
}  // namespace vm

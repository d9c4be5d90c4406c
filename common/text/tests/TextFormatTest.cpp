/*
 * Tests score, duration, local-time and character-count formatting against fixed expected texts.
 */
#include "common/text/TextFormat.h"

#include <gtest/gtest.h>

#include <ctime>

namespace vm {
namespace {

TEST(TextFormat, ScoreDropsAZeroDecimal) {
    // 0.04 rounds to "0.0" and 99.96 to "100.0", and both lose their zero decimal.
    const std::pair<double, const char*> cases[] = {
        {85.0, "85"},  {85.5, "85.5"}, {0.0, "0"},  {100.0, "100"},
        {2.5, "2.5"},  {0.04, "0"},    {7.3, "7.3"}, {99.96, "100"},
    };
    for (const auto& [total, text] : cases) {
        EXPECT_EQ(FormatScore(total), text) << total;
    }
}

TEST(TextFormat, SecondsAsHoursMinutesSeconds) {
    // 360001 seconds is 100 hours and 1 second, so hours go past two digits.
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00:00"},       {1834, "00:30:34"}, {3599, "00:59:59"},
        {3600, "01:00:00"},    {86399, "23:59:59"}, {360001, "100:00:01"},
        {-5, "00:00:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(FormatSeconds(seconds), text) << seconds;
    }
}

TEST(TextFormat, LocalDateTimeHasLeadingZeros) {
    std::tm tm{};
    tm.tm_year = 2020 - 1900;
    // tm_mon counts from 0, so 7 is August.
    tm.tm_mon = 7;
    tm.tm_mday = 2;
    tm.tm_hour = 9;
    tm.tm_min = 1;
    tm.tm_sec = 7;
    // -1 lets mktime decide whether daylight saving time applies.
    tm.tm_isdst = -1;
    EXPECT_EQ(FormatLocalDateTime(std::mktime(&tm)), "2020-08-02 09:01:07");
}

TEST(TextFormat, CharacterCountCountsCodePoints) {
    EXPECT_EQ(Utf8CharCount(""), 0u);
    EXPECT_EQ(Utf8CharCount("abc"), 3u);
    EXPECT_EQ(Utf8CharCount("张三"), 2u);
    // Each four-byte character counts once.
    EXPECT_EQ(Utf8CharCount("𠀀a😀"), 3u);
}

}  // namespace
}  // namespace vm

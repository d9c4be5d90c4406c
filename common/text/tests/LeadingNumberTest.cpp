/*
 * Tests LeadingInteger and SeatIsOdd on leading digits, and LeadingNumber on signs, points, E and
 * D exponents, blanks inside the number, and texts that do not start with a number.
 */
#include "common/text/LeadingNumber.h"

#include <string>

#include <gtest/gtest.h>

namespace vm {
namespace {

TEST(LeadingNumberTest, LeadingDigitsGiveTheIntegerAndTheSeatParity) {
    struct Case {
        const char* text;
        int number;
        bool odd;
    };
    // "07" is 7 and odd; "99999999999" saturates to INT_MAX and is odd by its last digit, 9.
    for (const Case& c : {Case{"", 0, false}, Case{"7", 7, true}, Case{"07", 7, true},
                          Case{"12", 12, false}, Case{"13abc", 13, true}, Case{"x3", 0, false},
                          Case{"99999999999", 2147483647, true}}) {
        EXPECT_EQ(LeadingInteger(c.text), c.number) << c.text;
        EXPECT_EQ(SeatIsOdd(c.text), c.odd) << c.text;
    }
}

TEST(LeadingNumberTest, LeadingIntegerReadsOnlyTheLeadingDigits) {
    EXPECT_EQ(LeadingInteger("60"), 60);
    EXPECT_EQ(LeadingInteger("7x"), 7);
    EXPECT_EQ(LeadingInteger("x7"), 0);
    EXPECT_EQ(LeadingInteger(""), 0);
    // Forty nines fit no integer type; the result only has to stay positive.
    EXPECT_GT(LeadingInteger(std::string(40, '9')), 0);  // saturates instead of overflowing
}

TEST(LeadingNumberTest, ReadsTheNumberAtTheStart) {
    // "3e-2x" stops at x and gives 0.03; "5 e 1" skips blanks around e and gives 50; "0x1A" stops
    // at x after 0; full-width "１２" has no ASCII digits and reads as 0.
    const struct { const char* text; double value; } cases[] = {
        {"85.5", 85.5},  {"12abc", 12},   {"abc", 0},     {"", 0},
        {"100", 100},    {"-3.5", -3.5},  {"+7", 7},      {".5", 0.5},
        {"12.", 12},     {"1e3", 1000},   {"2D2", 200},   {"12e", 12},
        {"12dogs", 12},  {"1.2.3", 1.2},  {"-", 0},       {".", 0},
        {"0x1A", 0},     {"  42 ", 42},   {" 1 615 198th", 1615198},
        {"\t8\n5", 85},  {"9分", 9},      {"１２", 0},     {"-0", 0},
        {"3e-2x", 0.03}, {"5 e 1", 50},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vm

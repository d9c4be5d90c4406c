#include "common/protocol/Paper.h"

#include <gtest/gtest.h>

#include "common/protocol/Answers.h"

namespace vm::proto {
namespace {

PaperQuestion Single() { return {"单选题", "1+1=?", "B", "2", "1", "2", "3", "4"}; }
PaperQuestion TrueFalse() { return {"判断题", "地球是圆的", "A", "1.5", "对", "错", "", ""}; }
PaperQuestion Multiple() { return {"多选题", "亅亄亇丂 𠀀😀", "ACD", "3", "甲", "乙", "丙", "丁"}; }

TEST(Paper, TextLayout) {
    struct Case {
        const char* what;
        Paper paper;
        std::string text;
    };
    const Case cases[] = {
        {"no questions", {false, {}}, "0"},
        {"random, no questions", {true, {}}, "1"},
        {"true/false without C and D", {false, {TrueFalse()}}, "0{判断题|地球是圆的|A|1.5|对|错||}"},
        {"two records back to back", {true, {Single(), TrueFalse()}},
         "1{单选题|1+1=?|B|2|1|2|3|4}{判断题|地球是圆的|A|1.5|对|错||}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = BuildPaperText(c.paper);
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, c.text);
        auto back = ParsePaperText(*text);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, c.paper);
    }
}

// Through the wire: trail bytes 0x7B, 0x7C, 0x7D and four-byte characters in
// the fields are neither braces nor separators.
TEST(Paper, SurvivesThePaperMessage) {
    const Paper paper{false, {Single(), TrueFalse(), Multiple(), Multiple()}};
    auto text = BuildPaperText(paper);
    ASSERT_TRUE(text) << text.error();
    auto message = BuildPaperMessage(*text);
    ASSERT_TRUE(message) << message.error();
    auto back = ParsePaperPayload(std::string_view(*message).substr(kHeaderSize));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, paper);
}

TEST(Paper, FieldsThatCannotTravelAreRefused) {
    for (const char* bad : {"a|b", "{x", "y}"}) {
        PaperQuestion q = Single();
        q.c = bad;
        auto text = BuildPaperText({false, {TrueFalse(), q}});
        ASSERT_FALSE(text) << bad;
        EXPECT_NE(text.error().find("第 2 题"), std::string::npos) << text.error();
        EXPECT_FALSE(IsPaperFieldText(bad));
    }
    EXPECT_TRUE(IsPaperFieldText("亅亄亇"));
}

TEST(Paper, MalformedTextsAreErrors) {
    const std::string cases[] = {
        "",                                // no flag
        "2",                               // unknown flag
        "x{a|b|c|d|e|f|g|h}",              // unknown flag
        "0{",                              // brace and nothing else
        "0{a|b}",                          // two fields
        "0{a|b|c|d|e|f|g}",                // seven fields
        "0{a|b|c|d|e|f|g|h|i}",            // nine fields
        "0{a|b|c|d|e|f|g|h",               // no closing brace
        "0{a|b|c|d|e|f|g|h}x",             // text after the last record
        "0x{a|b|c|d|e|f|g|h}",             // text before the first record
        "0{a|b|c|d|e|f|g|h}}",             // stray closing brace
        "0{a|b|c{|d|e|f|g|h}",             // brace inside a field
        "0{a|b|c|d|e|f|g|h}{a|b|c|d|e|f|g",  // second record cut off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c);
        auto paper = ParsePaperText(c);
        EXPECT_FALSE(paper);
        EXPECT_FALSE(paper.error().empty());
    }
    EXPECT_FALSE(ParsePaperPayload("0{\xD5}"));  // not GB18030
}

}  // namespace
}  // namespace vm::proto

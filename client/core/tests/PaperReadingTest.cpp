// The paper as the client reads it: never rejected for its form.
#include "client/core/PaperReading.h"

#include <gtest/gtest.h>

#include "common/text/WireCodec.h"

namespace vm {
namespace {

std::string Wire(const std::string& utf8) { return *Utf8ToWire(utf8); }

TEST(PaperReading, FlagAndRecordsAsTheClientReadsThem) {
    using Q = proto::PaperQuestion;
    struct Case {
        const char* what;
        std::string text;
        bool random;
        std::vector<Q> questions;
    };
    const Case cases[] = {
        {"well-formed", "0{单选题|题一|A|5|甲|乙|丙|丁}{判断题|题二|B|2|对|错||}", false,
         {{"单选题", "题一", "A", "5", "甲", "乙", "丙", "丁"}, {"判断题", "题二", "B", "2", "对", "错", "", ""}}},
        {"flag alone", "1", true, {}},
        {"empty payload", "", true, {}},
        {"any flag but 0 is random", "2{多选题|s|AC|4|a|b|c|d}", true, {{"多选题", "s", "AC", "4", "a", "b", "c", "d"}}},
        // Without its "|" a field is empty and the text stays: the next field
        // takes what follows, and "}" ends option D.
        {"separators missing", "0{单选题|s|A|5|a|b}", false, {{"单选题", "s", "A", "5", "a", "", "", "b"}}},
        {"closing brace missing", "0{判断题|s|A|5|a|b||", false, {{"判断题", "s", "A", "5", "a", "b", "", ""}}},
        // The trail byte 0x7C of 亅 is no separator.
        {"double-byte character with a | byte", "0{单选题|亅亅|A|5|a|b|c|d}", false,
         {{"单选题", "亅亅", "A", "5", "a", "b", "c", "d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto paper = ReadPaperPayload(Wire(c.text));
        ASSERT_TRUE(paper) << paper.error();
        EXPECT_EQ(paper->random, c.random);
        EXPECT_EQ(paper->questions, c.questions);
    }
}

TEST(PaperReading, PapersTheWindowCannotShowFail) {
    std::string records;
    for (int i = 0; i < 190; ++i) records += "{单选题|s|A|1|a|b|c|d}";
    EXPECT_TRUE(ReadPaperPayload(Wire("0" + records)));
    const auto tooMany = ReadPaperPayload(Wire("0" + records + "{单选题|s|A|1|a|b|c|d}"));
    ASSERT_FALSE(tooMany);
    EXPECT_NE(tooMany.error().find("191"), std::string::npos) << tooMany.error();
    EXPECT_FALSE(ReadPaperPayload(std::string("0{\x81", 3)));  // a lead byte without its trail
}

}  // namespace
}  // namespace vm

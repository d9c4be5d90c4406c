// Grid, question lines, navigation, answers on screen and the marquee.
#include <gtest/gtest.h>

#include "client/core/AnswerChoice.h"
#include "client/core/ExamScreen.h"
#include "client/core/Marquee.h"
#include "common/db/Tables.h"

namespace vm {
namespace {

// One section heading: its id, its text and its top edge. The x position, width and height are the
// same for every heading (50, 70 and 15, checked below).
struct ExpectedHeading {
    int id;
    std::string text;
    int y;
};

// The cases pin down this layout: five 30 by 15 cells per row at x 70, 105, 140, 175 and 210, with
// rows 20 pixels apart from y 140. One empty row follows each non-empty section, and the next
// heading sits on it. For 7/0/5: single choice fills rows 0 and 1 (y 140 and 160), row 2 (y 180)
// holds the multiple-choice heading, and cells 8 to 12 sit on row 3 (y 200).
TEST(QuestionGrid, SectionsHeadingsAndCellsFollowTheCounts) {
    struct Case {
        TypeCounts counts;
        std::vector<ExpectedHeading> headings;
        // Some cells: question number and its rectangle.
        std::vector<std::pair<int, PixelRect>> cells;
        int cellCount;
    };
    const Case cases[] = {
        // 7 single choice take rows 0-1 and the gap row 2; multiple choice from row 3.
        {{7, 0, 5},
         {{1017, "一、单选题", 120}, {1019, "二、多选题", 180}},
         {{1, {70, 140, 30, 15}}, {5, {210, 140, 30, 15}}, {6, {70, 160, 30, 15}},
          {7, {105, 160, 30, 15}}, {8, {70, 200, 30, 15}}, {12, {210, 200, 30, 15}}},
         12},
        {{0, 4, 0}, {{1018, "一、判断题", 120}}, {{1, {70, 140, 30, 15}}, {4, {175, 140, 30, 15}}}, 4},
        // A full row of five is followed by the gap row only.
        {{5, 5, 5},
         {{1017, "一、单选题", 120}, {1018, "二、判断题", 160}, {1019, "三、多选题", 200}},
         {{5, {210, 140, 30, 15}}, {6, {70, 180, 30, 15}}, {11, {70, 220, 30, 15}}, {15, {210, 220, 30, 15}}},
         15},
        {{0, 0, 3}, {{1019, "一、多选题", 120}}, {{3, {140, 140, 30, 15}}}, 3},
        {{0, 0, 0}, {}, {}, 0},
        // 190 questions: 100 rows... the last cell of the multiple-choice section.
        {{100, 40, 50},
         {{1017, "一、单选题", 120}, {1018, "二、判断题", 120 + 20 * 21}, {1019, "三、多选题", 120 + 20 * 30}},
         {{100, {210, 140 + 20 * 19, 30, 15}}, {101, {70, 140 + 20 * 21, 30, 15}},
          {190, {210, 140 + 20 * 39, 30, 15}}},
         190},
    };
    // Headings are numbered by their position among the non-empty sections, 一、 for the first,
    // while each type keeps its own heading id. Cells are numbered from 1 with consecutive ids
    // from 1101. A request for 250 questions below still yields 190 cells.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.counts.single << "/" << c.counts.trueFalse << "/"
                                        << c.counts.multiple);
        const GridLayout grid = LayoutGrid(c.counts);
        ASSERT_EQ(grid.headings.size(), c.headings.size());
        for (std::size_t i = 0; i < c.headings.size(); ++i) {
            EXPECT_EQ(grid.headings[i].id, c.headings[i].id);
            EXPECT_EQ(grid.headings[i].text, c.headings[i].text);
            EXPECT_EQ(grid.headings[i].rect, (PixelRect{50, c.headings[i].y, 70, 15}));
        }
        ASSERT_EQ(static_cast<int>(grid.cells.size()), c.cellCount);
        for (std::size_t k = 0; k < grid.cells.size(); ++k) {
            EXPECT_EQ(grid.cells[k].number, static_cast<int>(k) + 1);
            EXPECT_EQ(grid.cells[k].id, 1101 + static_cast<int>(k));
        }
        for (const auto& [number, rect] : c.cells) EXPECT_EQ(grid.cells[number - 1].rect, rect) << number;
    }
    // Never more cells than the grid has.
    EXPECT_EQ(LayoutGrid({150, 50, 50}).cells.size(), 190u);
}

// The section number is fixed by the type, not by which sections the paper has. An unknown type
// gives empty text for both lines, whatever its points.
TEST(QuestionLines, SectionNumberAndTypeLineByType) {
    struct Case {
        const char* type;
        std::string section, line;
    };
    const Case cases[] = {
        {kTypeSingle, "一、", "单选题  每题5分"},
        {kTypeTrueFalse, "二、", "判断题  每题2.5分"},
        {kTypeMultiple, "三、", "多选题  每题4分(选2-4个答案)"},
        {"填空题", "", ""},
    };
    const char* points[] = {"5", "2.5", "4", "1"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(SectionNumberText(cases[i].type), cases[i].section);
        EXPECT_EQ(TypeLineText(cases[i].type, points[i]), cases[i].line);
    }
    EXPECT_EQ(YourAnswerLine("AC"), "您的答案：AC");
    EXPECT_EQ(ReferenceAnswerLine(""), "参考答案：");
}

// A show value of 0 means no move and comes with a notice. NextQuestion takes the current number
// and the count, so a one-question paper cannot move forward.
TEST(Navigation, FirstAndLastQuestionGiveTheirNotices) {
    EXPECT_EQ(PreviousQuestion(1).show, 0);
    EXPECT_EQ(PreviousQuestion(1).notice, "已经是第1题了！");
    EXPECT_EQ(PreviousQuestion(2).show, 1);
    EXPECT_EQ(PreviousQuestion(2).notice, "");
    EXPECT_EQ(NextQuestion(19, 20).show, 20);
    EXPECT_EQ(NextQuestion(20, 20).show, 0);
    EXPECT_EQ(NextQuestion(20, 20).notice, "已经是最后一题了！");
    EXPECT_EQ(NextQuestion(1, 1).show, 0);
}

// Selects radio button i of the single-choice group, 0 for A, so Single(2) stands for C.
AnswerChoice Single(int i) {
    AnswerChoice c;
    c.single[i] = true;
    return c;
}

// Stored letters become control states, and the controls encode back to letters. The round trip is
// not always the identity: a single-choice "AB" selects nothing, and one ticked multiple-choice
// box is shown but saves nothing.
TEST(AnswerChoice, ControlsAndStoredAnswersBothWays) {
    struct Case {
        const char* type;
        std::optional<std::string> stored;
        AnswerChoice shown;
        std::optional<std::string> encoded;  // what the shown controls save
    };
    AnswerChoice none, trueChoice, falseChoice, ac, abcd, onlyB;
    trueChoice.trueFalse = {true, false};
    falseChoice.trueFalse = {false, true};
    ac.multiple = {true, false, true, false};
    abcd.multiple = {true, true, true, true};
    onlyB.multiple = {false, true, false, false};
    const Case cases[] = {
        {kTypeSingle, "C", Single(2), "C"},
        {kTypeSingle, std::nullopt, none, std::nullopt},  // unanswered: no radio button
        {kTypeSingle, "AB", none, std::nullopt},          // not one letter: no radio button
        {kTypeTrueFalse, "A", trueChoice, "A"},
        {kTypeTrueFalse, "B", falseChoice, "B"},
        {kTypeTrueFalse, std::nullopt, none, std::nullopt},
        {kTypeMultiple, "AC", ac, "AC"},
        {kTypeMultiple, "ABCD", abcd, "ABCD"},
        {kTypeMultiple, "B", onlyB, std::nullopt},  // one box is no answer
        {kTypeMultiple, std::nullopt, none, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.stored.value_or("<null>"));
        const auto shown = ChoiceFromAnswer(c.type, c.stored);
        // Each known type gives a choice, even for a null or unusable stored answer. The unknown
        // type 填空题 gives none below.
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, c.shown);
        EXPECT_EQ(EncodeAnswer(c.type, *shown), c.encoded);
    }
    EXPECT_FALSE(ChoiceFromAnswer("填空题", "A"));
    AnswerChoice dac;
    dac.multiple = {true, false, true, true};
    // Ticked boxes are encoded in letter order, here A, C, D.
    EXPECT_EQ(EncodeAnswer(kTypeMultiple, dac), "ACD");
    // Only the group of the question's type counts.
    EXPECT_EQ(EncodeAnswer(kTypeSingle, trueChoice), std::nullopt);
    EXPECT_EQ(EncodeAnswer("填空题", Single(0)), std::nullopt);
}

// Matching is whole-string equality on the stored letters, so a subset or a superset of the
// reference answer does not match.
TEST(AnswerChoice, OnlyTheExactAnswerMatches) {
    EXPECT_TRUE(AnswerMatches(std::string("AC"), "AC"));
    EXPECT_FALSE(AnswerMatches(std::string("A"), "AC"));
    EXPECT_FALSE(AnswerMatches(std::string("ACD"), "AC"));
    // Never answered never matches, not even an empty reference answer.
    EXPECT_FALSE(AnswerMatches(std::nullopt, ""));
}

TEST(Marquee, GrowsInByWholeCharactersThenLeavesAndStartsAgain) {
    // Each Advance here moves the position by 2 wire bytes. Shown cuts the text at the position on
    // a character boundary and pads with spaces past its 7 bytes, so position 8 gives 7 bytes and
    // one space, and position 10 gives three spaces.
    Marquee m("ab中文c");  // wire bytes: a b 中(2) 文(2) c = 7
    EXPECT_EQ(m.WireLength(), 7);
    struct Step {
        int position;
        std::string shown;
    };
    const Step steps[] = {{2, "ab"}, {4, "ab中"}, {6, "ab中文"}, {8, "ab中文c "}, {10, "ab中文c   "}};
    for (const auto& s : steps) {
        EXPECT_FALSE(m.Advance(100, 70));  // leaves after 100 * 7 / 70 + 7 - 4 = 13
        EXPECT_EQ(m.Position(), s.position);
        EXPECT_EQ(m.Shown(), s.shown);
    }
    EXPECT_FALSE(m.Advance(100, 70));  // 12
    // The position would pass 13, so Advance reports the restart, and both the position and the
    // shown text go back to empty.
    EXPECT_TRUE(m.Advance(100, 70));   // 14 > 13: again from the start
    EXPECT_EQ(m.Position(), 0);
    EXPECT_EQ(m.Shown(), "");
    // A cut inside a double-byte character shows the characters before it.
    Marquee odd("中文");
    // With these arguments one Advance also moves 2 bytes. "中文" is cut cleanly after 中, while "a中"
    // is cut inside 中 and shows only "a".
    odd.Advance(1000, 10);
    EXPECT_EQ(odd.Shown(), "中");
    Marquee three("a中");
    three.Advance(1000, 10);  // 2 bytes: "a" and half of 中
    EXPECT_EQ(three.Shown(), "a");
    // A default-constructed Marquee runs kMarqueeText.
    EXPECT_EQ(Marquee().Text(), kMarqueeText);
}

}  // namespace
}  // namespace vm

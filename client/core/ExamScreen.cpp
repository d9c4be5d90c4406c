/*
 * Works out the exam window's layout and texts without any window: grid geometry from the type
 * counts, section labels, the type line and the navigation limits. LayoutGrid places the sections
 * in the fixed order single, true/false, multiple, and numbers questions continuously across them.
 */
#include "client/core/ExamScreen.h"

#include <algorithm>

#include "common/db/Tables.h"

namespace vm {

const char* const kRulesText =
    "\t请仔细阅读以下考试规则：\n\n"
    "\t1、单选题和判断题只能选一个答案，多选题必须选二个及以上答案。\n\n"
    "\t2、按“开始考试”，倒计时开始。\n\r\n\r"
    "\t3、按“下一题”或“上一题”后，才能保存当前答案。\n\n"
    "\t4、按“交卷”并确定后考试结束，倒计时结束将自动强制交卷。";

namespace {

// Rows a section of q questions takes, its gap row included.
int SectionRows(int q) {
    if (q <= 0) return 0;
    // Full rows of five, one more row for a partial last row, and the gap row: 10 questions take 2
    // + 1 = 3 rows, 11 take 2 + 2 = 4.
    return q / 5 + (q % 5 == 0 ? 1 : 2);
}

}  // namespace

GridLayout LayoutGrid(const TypeCounts& counts) {
    GridLayout grid;
    const int s = std::max(0, counts.single), t = std::max(0, counts.trueFalse),
              m = std::max(0, counts.multiple);
    // Grid headings count only the sections present: without single-choice questions the
    // true/false heading is 一, and the multiple-choice heading is 一, 二 or 三.
    const char* trueFalseHeading = s > 0 ? "二、判断题" : "一、判断题";
    const int before = (s > 0 ? 1 : 0) + (t > 0 ? 1 : 0);
    const char* multipleHeading = before == 2 ? "三、多选题" : before == 1 ? "二、多选题" : "一、多选题";
    struct Section {
        int id;
        const char* heading;
        int count;
        int firstRow;
    };
    const Section sections[] = {
        {kHeadingSingleId, "一、单选题", s, 0},
        {kHeadingTrueFalseId, trueFalseHeading, t, SectionRows(s)},
        {kHeadingMultipleId, multipleHeading, m, SectionRows(s) + SectionRows(t)},
    };
    int number = 0;
    for (const Section& section : sections) {
        if (section.count == 0) continue;
        grid.headings.push_back(
            {section.id, section.heading, {50, 120 + 20 * section.firstRow, 70, 15}});
        // The kMaxGridCells limit counts over all sections, so a later section past it still gets
        // its heading but no cells.
        for (int i = 0; i < section.count && number < kMaxGridCells; ++i) {
            const int row = section.firstRow + i / 5, column = i % 5;
            ++number;
            // e.g. with s = 7, question 7 has i = 6, row 1 and column 1, so its rect is x = 105, y
            // = 160; the single-choice heading sits at y = 120.
            grid.cells.push_back({kFirstGridCellId + number - 1, number,
                                  {70 + 35 * column, 140 + 20 * row, 30, 15}});
        }
    }
    return grid;
}

std::string SectionNumberText(std::string_view type) {
    if (type == kTypeSingle) return "一、";
    if (type == kTypeTrueFalse) return "二、";
    if (type == kTypeMultiple) return "三、";
    return {};
}

std::string TypeLineText(std::string_view type, std::string_view points) {
    if (type != kTypeSingle && type != kTypeTrueFalse && type != kTypeMultiple) return {};
    std::string line = std::string(type) + "  每题" + std::string(points) + "分";
    if (type == kTypeMultiple) line += "(选2-4个答案)";
    return line;
}

NavigationStep PreviousQuestion(int shown) {
    // Question 1 has nothing before it, and shown = 0 (no question shown) also gives the notice.
    if (shown < 2) return {0, kFirstQuestionNotice};
    return {shown - 1, {}};
}

NavigationStep NextQuestion(int shown, int questionCount) {
    if (shown >= questionCount) return {0, kLastQuestionNotice};
    return {shown + 1, {}};
}

std::string YourAnswerLine(std::string_view stored) { return "您的答案：" + std::string(stored); }

std::string ReferenceAnswerLine(std::string_view reference) {
    return "参考答案：" + std::string(reference);
}

}  // namespace vm

// What the exam window shows, worked out without a window: the question grid
// from the three type counts, the lines of the shown question, the limits of
// "上一题" and "下一题", the rules and the review lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// A paper holds at most this many questions: the grid has as many cells.
inline constexpr int kMaxGridCells = 190;

// Control ids of the grid: section headings and the first cell (cell k of
// question k + 1 has kFirstGridCellId + k).
inline constexpr int kHeadingSingleId = 1017;
inline constexpr int kHeadingTrueFalseId = 1018;
inline constexpr int kHeadingMultipleId = 1019;
inline constexpr int kFirstGridCellId = 1101;

// The rules shown before the start (tabs, line feeds and carriage returns as
// the window puts them).
extern const char* const kRulesText;

struct TypeCounts {
    int single = 0;
    int trueFalse = 0;
    int multiple = 0;
    int Total() const { return single + trueFalse + multiple; }
};

// A rectangle in the window's pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

struct GridHeading {
    int id = 0;
    std::string text;  // "一、单选题", "二、判断题", ...
    PixelRect rect;
};

struct GridCell {
    int id = 0;
    int number = 0;  // the question number, 1-based, in paper order
    PixelRect rect;
};

struct GridLayout {
    std::vector<GridHeading> headings;  // only the sections that have questions
    std::vector<GridCell> cells;        // question 1..N, at most kMaxGridCells
};

// The grid of a paper of s single-choice, t true/false and m multiple-choice
// questions (in that order): each section has its heading and rows of five
// cells, 20 pixels a row, and one empty row after it.
GridLayout LayoutGrid(const TypeCounts& counts);

// "一、", "二、" or "三、" by the question's type (fixed by the type, even
// when an earlier section is missing); empty for another type.
std::string SectionNumberText(std::string_view type);

// type + "  每题" + points + "分", and "(选2-4个答案)" after it for multiple
// choice. Empty for another type.
std::string TypeLineText(std::string_view type, std::string_view points);

// The notices of the navigation: text, caption and seconds of the
// self-closing notice.
inline constexpr const char* kFirstQuestionNotice = "已经是第1题了！";
inline constexpr const char* kLastQuestionNotice = "已经是最后一题了！";
inline constexpr const char* kNavigationCaption = "考试系统提示";
inline constexpr int kNavigationNoticeSeconds = 5;

// Where "上一题" or "下一题" goes from the shown question: the question to
// show, or the notice to show instead (the shown question stays).
struct NavigationStep {
    int show = 0;        // 0: none
    std::string notice;  // empty: none
};
NavigationStep PreviousQuestion(int shown);
NavigationStep NextQuestion(int shown, int questionCount);

// The two lines of the review.
std::string YourAnswerLine(std::string_view stored);       // "您的答案：" + stored
std::string ReferenceAnswerLine(std::string_view reference);  // "参考答案：" + reference

}  // namespace vm

// The checks of entering the exam service, run before the service opens with
// the six texts of the exam settings, and the count check of a count box.
// Every refusal is shown through vm::ShowMessage with its caption.
#pragma once

#include <optional>
#include <string>

#include "server/service/ExamSettings.h"

namespace vm {

// The number of questions of a type word in the bank; std::nullopt when the
// bank cannot be read.
std::optional<int> CountQuestionsOfType(const std::string& typeWord,
                                        const std::string& databaseFile = "server.mdb");

// The count check of one count box: a count n of 0 (or empty) is fine; a
// positive one is refused when the bank holds no question of the type or
// fewer than n, with "题库中“单选题”数目为%d，输入无效！" (and its siblings for
// "判断题" and "多选题"), caption "提示". False when refused or when the bank
// cannot be read.
bool CheckQuestionCount(const std::string& typeWord, int n,
                        const std::string& databaseFile = "server.mdb");

// Which box the window puts the focus into after a refusal.
enum class EntryFocus { None, SingleCount, TimeLimit };

struct EntryCheck {
    bool ok = false;
    EntryFocus focus = EntryFocus::None;
};

// Entering the exam service, in this order: a non-empty bank ("题库为空，不能
// 进入考试服务！"), no question without an answer ("题库中有题目存在空答案，不能考
// 试！"), a non-empty examinee list ("考生为空，不能进入考试服务！"), all three
// with caption "警告"; then the exam name is remembered in 备注 of the
// examinee whose 编号 is 1 (cleared when empty), also when a later check
// fails; then a total of questions above 0 ("考题总数目不能为0", "提示", focus on
// the single-choice count) and a time limit above 0 ("考试时限不能为0", "提示",
// focus on the time limit). Last, the papers these settings can produce must
// be possible: enough questions of each type, every text of those types
// stageable and carriable, and the longest possible paper within 65,535
// bytes on the wire.
EntryCheck CheckServiceEntry(const ExamSettings& settings,
                             const std::string& databaseFile = "server.mdb");

// Why an exam name cannot go into the login answer: a character the wire's
// GB18030 cannot carry (some private-use characters), or its length.
std::string ExamNameRefusal(const std::string& examName);

// The longest paper text (in wire bytes, flag included) that the counts can
// draw from the bank; std::nullopt when the bank cannot be read.
std::optional<std::size_t> LongestPaperBytes(int single, int trueFalse, int multiple,
                                             const std::string& databaseFile = "server.mdb");

}  // namespace vm

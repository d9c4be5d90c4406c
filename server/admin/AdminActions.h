// What the administration window does with the database besides the imports
// and the exam settings: deleting the question bank or all examinees after a
// confirmation, the check before score management, and the rule for the
// chosen workbook's name. No window code; every message goes through
// vm::ShowMessage.
#pragma once

#include <optional>
#include <string>

namespace vm {

enum class DeleteResult {
    Deleted,       // the administrator said Yes and the rows are gone
    AlreadyEmpty,  // "题库已为空" / "考生库已为空" was shown; nothing asked
    Declined,      // the administrator said No; nothing changed
    Failed,        // the table could not be read or the delete failed (shown); nothing changed
};

// "删除题库": asks "您确定要删除系统保存的所有题库码?\r\n一旦删除将无法恢复!" (caption
// "提醒", Yes/No, question icon) and on Yes deletes every question.
DeleteResult DeleteQuestionBank(const std::string& file = "server.mdb");

// "删除考生": the same with "考生库已为空" and its own question; deleting the
// examinees also forgets the remembered exam name.
DeleteResult DeleteAllExaminees(const std::string& file = "server.mdb");

// Score management may open: true when the examinee list holds someone;
// false after "数据库中没有考生！" (caption "提示"); nothing when the list could
// not be read (the reason has been shown).
std::optional<bool> ExamineesForScores(const std::string& file = "server.mdb");

// The chosen file's name without its folder is exactly `expectedName`
// (letter case counts).
bool IsExpectedWorkbook(const std::string& chosenPath, const std::string& expectedName);

// The count check of one count box: the text the box keeps. Empty when the
// text counts as 0 (a typed "0" is removed again), when the bank holds fewer
// questions of the type than asked (the message with the bank's count has
// been shown), or when the bank cannot be read; the text itself otherwise.
std::string CheckedCountText(const std::string& typeWord, const std::string& text,
                             const std::string& file = "server.mdb");

}  // namespace vm

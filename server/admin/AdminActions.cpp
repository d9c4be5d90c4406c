/*
 * Carries out the administration window's database actions on server.mdb through a
 * ScopedConnection and reports every outcome with ShowMessage. DeleteAll runs the same steps for
 * both tables: read whether the table has rows, ask for confirmation, then execute the delete.
 * ExamineesForScores runs only the first of these steps. The two remaining helpers check a
 * workbook's file name and a count box's text.
 */
#include "server/admin/AdminActions.h"

#include <filesystem>

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/text/LeadingNumber.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/service/ServiceEntry.h"

namespace vm {
namespace {

// The connection's last error is appended to the fixed text.
void ShowReadFailure(const CADOConn& db) {
    ShowMessage("读取server.mdb失败：" + db.LastError(), kCaptionNotice);
}

// Gives one table's texts: the query that tests for rows, the message for an empty table, the
// confirmation, the delete statement and its failure text.
struct DeleteTexts {
    const char* select;
    const char* empty;
    const char* question;
    const char* remove;
    const char* failed;
};

DeleteResult DeleteAll(const DeleteTexts& texts, const std::string& file) {
    ScopedConnection db(file);
    if (!db.IsOpen()) return DeleteResult::Failed;  // the access layer has shown why
    // An empty result means the query failed; otherwise it says whether any row exists.
    const auto any = HasRows(db, texts.select, file);
    if (!any) {
        ShowReadFailure(db);
        return DeleteResult::Failed;
    }
    if (!*any) {
        ShowMessage(texts.empty, kCaptionNotice);
        return DeleteResult::AlreadyEmpty;
    }
    // The question is asked only once the table is known to hold rows; No returns without changing
    // anything.
    if (!AskYesNo(texts.question, kCaptionReminder)) return DeleteResult::Declined;
    if (!db.ExecuteStatement(texts.remove, file)) {
        // The reason is saved before Close. The message adds it on a second line only when it is
        // not empty.
        const std::string reason = db.LastError();
        db.Close();
        ShowMessage(std::string(texts.failed) + (reason.empty() ? "" : "\n" + reason),
                    kCaptionNotice);
        return DeleteResult::Failed;
    }
    return DeleteResult::Deleted;
}

}  // namespace

DeleteResult DeleteQuestionBank(const std::string& file) {
    return DeleteAll({kSqlSelectQuestions, "题库已为空",
                      "您确定要删除系统保存的所有题库码?\r\n一旦删除将无法恢复!", kSqlDeleteQuestions,
                      "删除题库失败，题库没有改变。"},
                     file);
}

DeleteResult DeleteAllExaminees(const std::string& file) {
    return DeleteAll({kSqlSelectExaminees, "考生库已为空",
                      "您确定要删除系统保存的所有考生码?\r\n一旦删除将无法恢复!", kSqlDeleteExaminees,
                      "删除考生失败，考生库没有改变。"},
                     file);
}

std::optional<bool> ExamineesForScores(const std::string& file) {
    ScopedConnection db(file);
    if (!db.IsOpen()) return std::nullopt;
    const auto any = HasRows(db, kSqlSelectExaminees, file);
    if (!any) ShowReadFailure(db);
    // The connection is closed before the no-examinee message, so the database is not held open
    // while the message waits for the person.
    db.Close();
    if (any && !*any) ShowMessage("数据库中没有考生！", kCaptionNotice);
    return any;
}

bool IsExpectedWorkbook(const std::string& chosenPath, const std::string& expectedName) {
    // Only the file name is compared. "D:/in/Examinee.xls" against "examinee.xls" is false,
    // because letter case counts.
    return std::filesystem::path(chosenPath).filename().string() == expectedName;
}

std::string CheckedCountText(const std::string& typeWord, const std::string& text,
                             const std::string& file) {
    const int n = LeadingInteger(text);
    // A leading number of 0 clears the box without opening the bank; any other number is left to
    // the bank's count check.
    if (n == 0) return {};
    return CheckQuestionCount(typeWord, n, file) ? text : std::string();
}

}  // namespace vm

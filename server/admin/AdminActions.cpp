#include "server/admin/AdminActions.h"

#include <filesystem>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/ui/Messages.h"
#include "server/service/DecimalText.h"
#include "server/service/ServiceEntry.h"

namespace vm {
namespace {

constexpr const char* kNotice = "提示";
constexpr const char* kReminder = "提醒";

void CloseQuietly(CADOConn& db) {
    try {
        db.CloseConnection();
    } catch (const DbError&) {
        // Released all the same.
    }
}

// Whether the query finds rows; nothing (after a message) when it cannot run.
std::optional<bool> HasRows(CADOConn& db, const char* sql, const std::string& file) {
    try {
        RecordsetPtr rs = db.QueryRows(sql, file);
        if (!rs || !rs->IsOpen()) throw DbError(db.LastError());
        return !rs->IsEOF();
    } catch (const DbError& e) {
        ShowMessage(std::string("读取server.mdb失败：") + e.what(), kNotice);
        return std::nullopt;
    }
}

struct DeleteTexts {
    const char* select;
    const char* empty;
    const char* question;
    const char* remove;
    const char* failed;
};

DeleteResult DeleteAll(const DeleteTexts& texts, const std::string& file) {
    CADOConn db;
    db.OpenConnection(file);
    if (!db.IsOpen()) return DeleteResult::Failed;  // the access layer has shown why
    const auto any = HasRows(db, texts.select, file);
    DeleteResult result = DeleteResult::Failed;
    if (!any) {
        result = DeleteResult::Failed;
    } else if (!*any) {
        ShowMessage(texts.empty, kNotice);
        result = DeleteResult::AlreadyEmpty;
    } else if (!AskYesNo(texts.question, kReminder)) {
        result = DeleteResult::Declined;
    } else if (db.ExecuteStatement(texts.remove, file)) {
        result = DeleteResult::Deleted;
    } else {
        const std::string reason = db.LastError();
        CloseQuietly(db);
        ShowMessage(std::string(texts.failed) + (reason.empty() ? "" : "\n" + reason), kNotice);
        return DeleteResult::Failed;
    }
    CloseQuietly(db);
    return result;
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
    CADOConn db;
    db.OpenConnection(file);
    if (!db.IsOpen()) return std::nullopt;
    const auto any = HasRows(db, kSqlSelectExaminees, file);
    CloseQuietly(db);
    if (any && !*any) ShowMessage("数据库中没有考生！", kNotice);
    return any;
}

bool IsExpectedWorkbook(const std::string& chosenPath, const std::string& expectedName) {
    return std::filesystem::path(chosenPath).filename().string() == expectedName;
}

std::string CheckedCountText(const std::string& typeWord, const std::string& text,
                             const std::string& file) {
    const int n = LeadingInteger(text);
    if (n == 0) return {};
    return CheckQuestionCount(typeWord, n, file) ? text : std::string();
}

}  // namespace vm

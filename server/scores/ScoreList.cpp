#include "server/scores/ScoreList.h"

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/scores/ScoreMessages.h"

namespace vm::scores {

const std::array<const char*, kColumnCount> kColumnTitles = {
    "序号", "姓名", "座位号", "成绩", "用时", "姓别", "单位", "部门", "交卷时间"};

const std::array<int, kColumnCount> kColumnWidths = {46, 120, 120, 100, 120, 0, 0, 0, 180};

namespace {

// The examinee columns behind list columns 1 to 8.
constexpr std::array<const char*, kColumnCount - 1> kSourceColumns = {
    kColName, kColSeat, kColScore, kColTimeUsed, kColSex, kColUnit, kColDepartment, kColHandInTime};

void ReportReadFailure(const std::string& reason) {
    ShowMessage(std::string(msg::kReadFailed) + reason, kCaptionNotice);
}

// Runs the query on an open connection and returns its recordset; throws
// DbError with the database's description when the query failed.
RecordsetPtr Query(CADOConn& db, const char* sql, const std::string& file) {
    RecordsetPtr rs = db.QueryRows(sql, file);
    if (!rs || !rs->IsOpen()) {
        throw DbError(db.LastError().empty() ? std::string(sql) : db.LastError());
    }
    return rs;
}

ScoreList ReadList(CADOConn& db, const char* sql, const std::string& file) {
    RecordsetPtr rs = Query(db, sql, file);
    ScoreList list;
    list.reserve(static_cast<std::size_t>(rs->RecordCount()));
    for (; !rs->IsEOF(); rs->MoveNext()) {
        ScoreRow row;
        row[kNumber] = std::to_string(list.size() + 1);
        for (std::size_t c = 0; c < kSourceColumns.size(); ++c) {
            row[c + 1] = rs->GetCollect(kSourceColumns[c]);
        }
        list.push_back(std::move(row));
    }
    return list;
}

std::string ReadExamName(CADOConn& db, const std::string& file) {
    RecordsetPtr rs = Query(db, kSqlSelectExaminees, file);
    if (rs->IsEOF()) return {};
    rs->MoveFirst();
    return rs->GetCollect(kColRemark);
}

// Opens the file, runs `work` on the connection and closes it. Nothing when
// the file cannot be opened (the access layer has shown why) or a query
// failed (shown here).
template <typename Work>
auto WithServerDb(const std::string& file, Work work) -> std::optional<decltype(work(std::declval<CADOConn&>()))> {
    ScopedConnection db(file);
    if (!db.IsOpen()) return std::nullopt;
    try {
        return work(db);
    } catch (const DbError& e) {
        ReportReadFailure(e.what());
        return std::nullopt;
    }
}

}  // namespace

std::optional<ScoreList> LoadScoreList(ScoreOrder order, const std::string& file) {
    const char* sql = order == ScoreOrder::Ranked ? kSqlSelectRanked : kSqlSelectHandedIn;
    return WithServerDb(file, [&](CADOConn& db) { return ReadList(db, sql, file); });
}

std::optional<std::string> LoadExamName(const std::string& file) {
    return WithServerDb(file, [&](CADOConn& db) { return ReadExamName(db, file); });
}

std::optional<ScoreWindowData> LoadScoreWindowData(const std::string& file) {
    return WithServerDb(file, [&](CADOConn& db) {
        ScoreWindowData data;
        data.list = ReadList(db, kSqlSelectHandedIn, file);
        data.examName = ReadExamName(db, file);
        return data;
    });
}

}  // namespace vm::scores

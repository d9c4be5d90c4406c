#include "client/core/PaperStore.h"

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"

namespace vm {
namespace {

DbValue TextOrNull(const std::string& text) {
    if (text.empty()) return std::monostate{};
    return text;
}

constexpr const char* kSqlInsertPaperQuestion =
    "insert into question(编号,题型,题干,分值,A,B,C,D) values(?,?,?,?,?,?,?,?)";

}  // namespace

Result<StoredPaper> StorePaper(const proto::Paper& paper) {
    CADOConn db;
    db.OpenConnection(kClientDb);
    if (!db.IsOpen()) return Fail("");

    StoredPaper stored;
    stored.random = paper.random;
    if (!db.BeginTransaction()) return Fail("client.mdb: " + db.LastError());
    bool ok = db.ExecuteStatement(kSqlDeleteQuestions, kClientDb);
    for (std::size_t k = 0; ok && k < paper.questions.size(); ++k) {
        const auto& q = paper.questions[k];
        ok = db.ExecuteStatement(kSqlInsertPaperQuestion, kClientDb,
                                 {static_cast<long long>(k + 1), TextOrNull(q.type),
                                  TextOrNull(q.stem), TextOrNull(q.points), TextOrNull(q.a),
                                  TextOrNull(q.b), TextOrNull(q.c), TextOrNull(q.d)});
        stored.referenceAnswers.push_back(q.answer);
    }
    if (!ok || !db.CommitTransaction()) {
        const std::string why = db.LastError();
        db.RollbackTransaction();
        return Fail("client.mdb: " + why);
    }
    try {
        db.CloseConnection();
    } catch (const DbError&) {
        // The rows are committed; a failing close changes nothing stored.
    }
    return stored;
}

bool ClearStoredPaper() {
    CADOConn db;
    db.OpenConnection(kClientDb);
    if (!db.IsOpen()) return false;
    const bool ok = db.ExecuteStatement(kSqlDeleteQuestions, kClientDb);
    try {
        db.CloseConnection();
    } catch (const DbError&) {
    }
    return ok;
}

}  // namespace vm

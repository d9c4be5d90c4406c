/*
 * Replaces the paper in table question of client.mdb inside one transaction: the old rows are
 * deleted, then one row per question is inserted, numbered from 1 in paper order. The reference
 * answers go only into the returned StoredPaper, together with the paper's random flag.
 * ClearStoredPaper runs the same delete on its own.
 */
#include "client/core/PaperStore.h"

#include "common/db/ScopedConnection.h"
#include "common/db/ScopedTransaction.h"
#include "common/db/Tables.h"

namespace vm {
namespace {

// Empty text is bound as a null value, so an empty option reads back as null rather than as an
// empty string.
DbValue TextOrNull(const std::string& text) {
    if (text.empty()) return std::monostate{};
    return text;
}

constexpr const char* kSqlInsertPaperQuestion =
    "insert into question(编号,题型,题干,分值,A,B,C,D) values(?,?,?,?,?,?,?,?)";

}  // namespace

Result<StoredPaper> StorePaper(const proto::Paper& paper) {
    ScopedConnection db(kClientDb);
    if (!db.IsOpen()) return Fail("");

    StoredPaper stored;
    stored.random = paper.random;
    ScopedTransaction transaction(db);
    if (!transaction.Begun()) return Fail("client.mdb: " + db.LastError());
    bool ok = db.ExecuteStatement(kSqlDeleteQuestions, kClientDb);
    // Having ok in the condition stops the loop at the first failed delete or insert, so no
    // statement runs after an error.
    for (std::size_t k = 0; ok && k < paper.questions.size(); ++k) {
        const auto& q = paper.questions[k];
        ok = db.ExecuteStatement(kSqlInsertPaperQuestion, kClientDb,
                                 {static_cast<long long>(k + 1), TextOrNull(q.type),
                                  TextOrNull(q.stem), TextOrNull(q.points), TextOrNull(q.a),
                                  TextOrNull(q.b), TextOrNull(q.c), TextOrNull(q.d)});
        stored.referenceAnswers.push_back(q.answer);
    }
    // Rolled back unless committed; the rollback keeps the reason.
    if (!ok || !transaction.Commit()) return Fail("client.mdb: " + db.LastError());
    return stored;
}

bool ClearStoredPaper() {
    ScopedConnection db(kClientDb);
    return db.IsOpen() && db.ExecuteStatement(kSqlDeleteQuestions, kClientDb);
}

}  // namespace vm

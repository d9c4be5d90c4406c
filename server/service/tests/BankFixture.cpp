/*
 * Prepares a test folder by calling CopyShippedDatabases, then fills server.mdb through
 * short-lived CADOConn connections, one per helper call. The batch helpers insert inside one
 * transaction, while Execute and QueryText run a single statement. Any failed assertion ends the
 * helper and fails the test.
 */
#include "server/service/tests/BankFixture.h"

#include "common/db/Tables.h"

namespace vm::test {

void BankFixture::SetUp() {
    TestDir::SetUp();
    CopyShippedDatabases();
}

void BankFixture::AddQuestions(const std::vector<QuestionRow>& rows) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.BeginTransaction());
    // An absent option becomes an empty DbValue (std::monostate) instead of text.
    auto opt = [](const std::optional<std::string>& v) -> DbValue {
        if (v) return *v;
        return std::monostate{};
    };
    for (const auto& r : rows) {
        // The first failing insert stops the loop with the database's error in the message, and
        // the commit below is never reached.
        ASSERT_TRUE(db.ExecuteStatement(
            "insert into question(题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?)", kServerDb,
            {r.type, r.stem, r.answer, opt(r.a), opt(r.b), opt(r.c), opt(r.d), r.points}))
            << db.LastError();
    }
    ASSERT_TRUE(db.CommitTransaction());
    db.CloseConnection();
}

void BankFixture::AddNumberedQuestions(const std::string& type, int n, const std::string& prefix) {
    std::vector<QuestionRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        QuestionRow r;
        r.type = type;
        // With prefix "单" and n 3 the stems are 单0, 单1 and 单2; every other field keeps
        // QuestionRow's defaults.
        r.stem = prefix + std::to_string(i);
        rows.push_back(std::move(r));
    }
    AddQuestions(rows);
}

void BankFixture::AddExaminee(const std::string& name, const std::string& seat,
                              const std::optional<std::string>& status) {
    // The next 编号 is the current row count plus one, so with 8 examinees the new one gets 9.
    // Without a status, 状态 gets std::monostate rather than text.
    const long number = CountRows(kTableExaminee) + 1;
    DbValue s = std::monostate{};
    if (status) s = *status;
    Execute("insert into examinee(编号,姓名,座位号,状态) values(?,?,?,?)",
            {static_cast<long long>(number), name, seat, s});
}

void BankFixture::AddNumberedExaminees(int count) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.BeginTransaction());
    // Numbering starts at 1 whatever rows already exist, and 状态 is left out of the insert.
    for (int i = 1; i <= count; ++i) {
        ASSERT_TRUE(db.ExecuteStatement("insert into examinee(编号,姓名,座位号) values(?,?,?)",
                                        kServerDb,
                                        {static_cast<long long>(i), "考生" + std::to_string(i),
                                         std::to_string(i)}))
            << db.LastError();
    }
    ASSERT_TRUE(db.CommitTransaction());
    db.CloseConnection();
}

void BankFixture::Execute(const std::string& sql, const std::vector<DbValue>& params) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    ASSERT_TRUE(db.IsOpen());
    ASSERT_TRUE(db.ExecuteStatement(sql, kServerDb, params)) << sql << ": " << db.LastError();
    db.CloseConnection();
}

std::string BankFixture::QueryText(const std::string& sql, const std::vector<DbValue>& params) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    auto rows = db.QueryRows(sql, kServerDb, params);
    std::string text;
    // Only the first column of the first row is read; a closed or empty result leaves the text
    // empty.
    if (rows->IsOpen() && !rows->IsEOF()) text = rows->GetCollect(0);
    db.CloseConnection();
    return text;
}

long BankFixture::CountRows(const std::string& table) {
    const std::string n = QueryText("select count(*) from " + table);
    // An empty result counts as 0 rows. The table name is pasted into the SQL text as given.
    return n.empty() ? 0 : std::stol(n);
}

}  // namespace vm::test

/*
 * Tests CADOConn and its recordsets end to end on real files in a test directory. It covers
 * opening and the ways an open is refused, which failures show one message and which stay silent,
 * reading fields as text, the fixed statements of Tables.h, transactions and connections used from
 * several threads at once. Each test sets up its files through the DbTest or TestDir fixture and
 * works through CADOConn. It then checks the messages the fixture recorded and the rows, read back
 * with the helpers Exec and Column.
 */
#include "common/db/CADOConn.h"

#include <atomic>
#include <fstream>
#include <thread>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "common/db/DatabaseFile.h"
#include "common/db/Tables.h"
#include "common/db/tests/DbTestSupport.h"
#include "common/settings/Settings.h"

namespace fs = std::filesystem;

namespace vm {
namespace {

using test::DbTest;
using test::TestDir;

// Adds nothing to TestDir; the tests below rely on server.mdb and client.mdb not existing in the
// directory.
class NoFilesTest : public TestDir {};

// Only the failed open is shown. The query, statement and close that follow fail with no further
// message. The returned recordset is non-null but closed, so its readers throw. The message holds
// the absolute path, because the bare name is looked up in the working directory.
TEST_F(NoFilesTest, MissingFileIsShownOnceThenEverythingFailsSilently) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Handle(), nullptr);

    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_THROW(rs->IsEOF(), DbError);
    EXPECT_THROW(rs->RecordCount(), DbError);
    EXPECT_THROW(rs->GetCollect(kColName), DbError);
    EXPECT_FALSE(db.ExecuteStatement(kSqlDeleteExaminees, kServerDb));
    // Closing throws because the current recordset is not open, even though the connection never
    // opened.
    EXPECT_THROW(db.CloseConnection(), DbError);

    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Could not find file '" + (fs::current_path() / "server.mdb").string() + "'.");
    EXPECT_EQ(shown[0].caption, ProgramName());
    EXPECT_FALSE(fs::exists("server.mdb"));  // never created by opening
}

// QueryRows on an object never opened opens the named file itself; that failed open is the single
// message, and the ExecuteStatement after it adds none.
TEST_F(NoFilesTest, QueryWithoutOpeningOpensFirstAndShowsOnce) {
    CADOConn db;
    auto rs = db.QueryRows("select * from question", kClientDb);
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_FALSE(db.ExecuteStatement("delete from question", kClientDb));
    EXPECT_EQ(messages.Messages().size(), 1u);
}

// Four files that exist but cannot be opened: one encrypted with another password, one SQLite file
// made with no password, plain text, and a directory. Each must give exactly one message with its
// provider-style text.
TEST_F(DbTest, RefusedFilesAreShownWithTheProviderDescription) {
    CreateDatabaseFile("other-password.mdb", ServerSchema(), "a different password");
    { SQLite::Database plain("plain.mdb", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      plain.exec("create table examinee(id integer)"); }
    std::ofstream("text.mdb") << "this is not a database file, just some text\n";
    fs::create_directory("folder.mdb");

    const auto abs = [](const char* n) { return (fs::current_path() / n).string(); };
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"other-password.mdb", "Not a valid password."},
        {"plain.mdb", "Unrecognized database format '" + abs("plain.mdb") + "'."},
        {"text.mdb", "Unrecognized database format '" + abs("text.mdb") + "'."},
        {"folder.mdb", "Cannot open the file '" + abs("folder.mdb") +
                           "'. It is already opened exclusively by another user, or you need "
                           "permission to view its data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, so the count of one belongs to that file alone.
        messages.Clear();
        CADOConn db;
        db.OpenConnection(c.file);
        EXPECT_FALSE(db.IsOpen());
        EXPECT_FALSE(db.QueryRows("select * from examinee", c.file)->IsOpen());
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].text, c.message);
    }
}

// The password set here is the one OpenConnection uses, so the fixture's server.mdb is refused
// while a file created with the new password opens.
TEST_F(DbTest, DatabasePasswordComesFromTheSettings) {
    ASSERT_TRUE(SetDatabasePassword("changed on this machine"));
    CADOConn refused;
    refused.OpenConnection(kServerDb);
    EXPECT_FALSE(refused.IsOpen());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "Not a valid password.");
    // Neither the new password nor the default one may appear in any shown text.
    for (const auto& m : messages.Messages()) {
        EXPECT_EQ(m.text.find("changed on this machine"), std::string::npos);
        EXPECT_EQ(m.text.find(kDefaultDatabasePassword), std::string::npos);
    }

    CreateDatabaseFile("new.mdb", ClientSchema(), "changed on this machine");
    CADOConn accepted;
    accepted.OpenConnection("new.mdb");
    EXPECT_TRUE(accepted.IsOpen());
}

TEST_F(DbTest, FieldsReadAsText) {
    Exec("insert into examinee(编号,姓名,座位号,得分,用时) values(?,?,?,?,?)",
         {7LL, std::string("张三"), std::string("007"), std::monostate{}, 12LL});
    CADOConn db;
    db.OpenConnection(kServerDb);
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    ASSERT_TRUE(rs->IsOpen());
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->GetCollect(kColNumber), "7");
    EXPECT_EQ(rs->GetCollect(kColName), "张三");
    EXPECT_EQ(rs->GetCollect(kColSeat), "007");     // text stays text
    EXPECT_EQ(rs->GetCollect(kColTimeUsed), "12");  // an integer put into a text column
    EXPECT_EQ(rs->GetCollect(kColScore), "");
    EXPECT_TRUE(rs->IsNull(kColScore));
    EXPECT_FALSE(rs->IsNull(kColName));

    // Each literal checks a FieldText rule. 85.0 drops its trailing zero. 0.1+0.2 is rounded to 15
    // significant digits and reads 0.3. A tiny value takes exponent form, and an integer wider
    // than 32 bits prints in full. count(*) has no alias, so it is read by index 6, after the six
    // named columns; it is 1 for the one inserted row.
    auto numbers = db.QueryRows("select 85.0 as a, 85.5 as b, 0.1+0.2 as c, -3 as d, 2.5e-7 as e, "
                                "123456789012 as f, count(*) from examinee",
                                kServerDb);
    ASSERT_TRUE(numbers->IsOpen());
    EXPECT_EQ(numbers->GetCollect("a"), "85");
    EXPECT_EQ(numbers->GetCollect("b"), "85.5");
    EXPECT_EQ(numbers->GetCollect("c"), "0.3");
    EXPECT_EQ(numbers->GetCollect("d"), "-3");
    EXPECT_EQ(numbers->GetCollect("e"), "2.5e-07");
    EXPECT_EQ(numbers->GetCollect("f"), "123456789012");
    EXPECT_EQ(numbers->GetCollect(6), "1");
    db.CloseConnection();
}

TEST_F(DbTest, InterimRefusesTextsLongerThan255Characters) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    // The first create makes the table; the second finds it existing and fails without a message.
    ASSERT_TRUE(db.ExecuteStatement(kSqlCreateInterim, kServerDb));
    EXPECT_FALSE(db.ExecuteStatement(kSqlCreateInterim, kServerDb));  // exists: silent false

    std::string longest;
    // length() in the CHECK counts characters, not bytes, so these 765 bytes pass and one more
    // character fails.
    for (int i = 0; i < 255; ++i) longest += "题";  // 255 characters, 765 bytes
    const std::string tooLong = longest + "x";
    const char* insert = "insert into interim(题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?)";
    EXPECT_TRUE(db.ExecuteStatement(insert, kServerDb,
                                    {std::string(kTypeSingle), longest, std::string("A"), longest,
                                     longest, longest, longest, std::string("2")}));
    // Columns 1 to 7 (题干 to 分值) in turn get the over-long text while the others stay valid, so
    // each of those CHECKs is shown to refuse on its own.
    for (int column = 1; column < 8; ++column) {
        std::vector<DbValue> params{std::string(kTypeSingle), std::string("stem"), std::string("A"),
                                    std::string("a"), std::string("b"), {}, {}, 2LL};
        params[static_cast<size_t>(column)] = tooLong;
        EXPECT_FALSE(db.ExecuteStatement(insert, kServerDb, params)) << "column " << column;
    }
    auto rs = db.QueryRows(kSqlSelectInterim, kServerDb);
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->GetCollect(kColStem), longest);
    // The accepted insert was the first row of the new table, so its autoincrement ID is 1.
    EXPECT_EQ(rs->GetCollect(kColInterimId), "1");

    ASSERT_TRUE(db.ExecuteStatement(kSqlDropInterim, kServerDb));
    EXPECT_FALSE(db.ExecuteStatement(kSqlDropInterim, kServerDb));  // gone: silent false
    db.CloseConnection();
    // Constraint refusals, the repeated create and the second drop all stay silent.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(DbTest, FailedQueriesAndStatementsAreSilent) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    const char* badStatements[] = {
        "update nosuchtable set x=1",
        "delete frm examinee",
        "update examinee set nosuchcolumn=1",
        "",
    };
    // Unknown tables or columns, a syntax error and an empty text all fail, and each leaves a
    // description in LastError.
    for (const char* sql : badStatements) {
        EXPECT_FALSE(db.ExecuteStatement(sql, kServerDb)) << sql;
        EXPECT_FALSE(db.LastError().empty()) << sql;
    }
    // Wrong number of parameters.
    EXPECT_FALSE(db.ExecuteStatement("delete from examinee where 姓名=?", kServerDb));
    EXPECT_FALSE(db.ExecuteStatement("delete from examinee", kServerDb, {1LL}));

    // A failed query yields a closed recordset rather than null; every member of it throws, Close
    // included.
    auto rs = db.QueryRows("select nosuchcolumn from examinee", kServerDb);
    EXPECT_FALSE(rs->IsOpen());
    EXPECT_THROW(rs->IsEOF(), DbError);
    EXPECT_THROW(rs->MoveNext(), DbError);
    EXPECT_THROW(rs->Close(), DbError);
    EXPECT_TRUE(messages.Messages().empty());

    // Closing a connection whose current recordset is not open raises the
    // error to the caller; the object can be opened again afterwards.
    EXPECT_THROW(db.CloseConnection(), DbError);
    db.OpenConnection(kServerDb);
    EXPECT_TRUE(db.IsOpen());
    EXPECT_TRUE(db.QueryRows(kSqlSelectExaminees, kServerDb)->IsOpen());
    EXPECT_NO_THROW(db.CloseConnection());
    EXPECT_NO_THROW(db.CloseConnection());  // nothing left to close
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(DbTest, OnlyOneStatementRunsAndParametersStayValues) {
    CADOConn db;
    db.OpenConnection(kServerDb);
    // The text after the semicolon is a second statement, so the whole text is refused before
    // anything runs and question still exists. Trailing blanks, semicolons and comments are
    // accepted.
    EXPECT_FALSE(db.ExecuteStatement("delete from examinee; drop table question", kServerDb));
    EXPECT_TRUE(db.QueryRows("select * from question", kServerDb)->IsOpen());
    EXPECT_TRUE(db.ExecuteStatement("delete from examinee;  -- trailing comment\n", kServerDb));

    // Text with quotes and statement syntax, bound as a parameter, is stored and matched exactly
    // as given.
    const std::string hostile = "x'; drop table examinee; --";
    ASSERT_TRUE(db.ExecuteStatement("insert into examinee(姓名,座位号) values(?,?)", kServerDb,
                                    {hostile, std::string("1")}));
    auto rs = db.QueryRows("select * from examinee where 姓名=?", kServerDb, {hostile});
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->GetCollect(kColName), hostile);
    db.CloseConnection();
}

// Every fixed statement is valid SQLite against the shipped files.
TEST_F(DbTest, FixedStatementsRunOnTheShippedFiles) {
    const std::vector<DbValue> none;
    const std::vector<DbValue> type{std::string(kTypeSingle)};
    const struct {
        const char* sql;
        const char* file;
        std::vector<DbValue> params;
        bool query;
    } cases[] = {
        {kSqlSelectExaminees, kServerDb, none, true},
        {kSqlSelectHandedIn, kServerDb, none, true},
        {kSqlSelectRanked, kServerDb, none, true},
        {kSqlSelectScored, kServerDb, none, true},
        {kSqlClearScores, kServerDb, none, false},
        {kSqlClearRemarkOfFirst, kServerDb, none, false},
        {kSqlDeleteDuplicateExaminees, kServerDb, none, false},
        {kSqlDeleteNamelessExaminees, kServerDb, none, false},
        {kSqlDeleteExaminees, kServerDb, none, false},
        {kSqlSelectQuestions, kServerDb, none, true},
        {kSqlSelectQuestionsWithoutAnswer, kServerDb, none, true},
        {kSqlCountQuestionsOfType, kServerDb, type, true},
        {kSqlSelectQuestionsOfType, kServerDb, type, true},
        {kSqlDeleteDuplicateQuestions, kServerDb, none, false},
        {kSqlDeleteTypelessQuestions, kServerDb, none, false},
        {kSqlDeleteQuestions, kServerDb, none, false},
        {kSqlCreateInterim, kServerDb, none, false},
        {kSqlSelectInterim, kServerDb, none, true},
        {kSqlDeleteInterim, kServerDb, none, false},
        {kSqlDropInterim, kServerDb, none, false},
        {kSqlSelectQuestions, kClientDb, none, true},
        {kSqlCountPaperTypes, kClientDb, none, true},
        {kSqlSelectPaperQuestion, kClientDb, {1LL}, true},
        {kSqlCountPaperQuestions, kClientDb, none, true},
        {kSqlSelectAnsweredQuestions, kClientDb, none, true},
        {kSqlDeleteQuestions, kClientDb, none, false},
    };
    // Each case gets a fresh connection. Case order matters: interim is created before it is
    // selected, emptied and finally dropped.
    for (const auto& c : cases) {
        CADOConn db;
        db.OpenConnection(c.file);
        if (c.query) {
            auto rs = db.QueryRows(c.sql, c.file, c.params);
            EXPECT_TRUE(rs->IsOpen()) << c.sql << ": " << db.LastError();
        } else {
            EXPECT_TRUE(db.ExecuteStatement(c.sql, c.file, c.params)) << c.sql << ": " << db.LastError();
        }
    }
}

// Trace of the ranking. f has no 用时 and is left out. b (100) comes first. The three at 85.5 follow
// by time: d and g at 00:20:00, in id order, then a at 00:30:00. c (9) comes next; val makes it
// sort below 85.5, where text order would put "9" first. e, with a null score, comes last under
// desc.
TEST_F(DbTest, RankingOrdersByNumericScoreThenTimeUsed) {
    AddExaminee(1, "a", "1", std::string("85.5"), std::string("00:30:00"));
    AddExaminee(2, "b", "2", std::string("100"), std::string("00:40:00"));
    AddExaminee(3, "c", "3", std::string("9"), std::string("00:10:00"));
    AddExaminee(4, "d", "4", std::string("85.5"), std::string("00:20:00"));
    AddExaminee(5, "e", "5", {}, std::string("00:05:00"));        // no score
    AddExaminee(6, "f", "6", std::string("90"), {});               // not handed in
    AddExaminee(7, "g", "7", std::string("85.5"), std::string("00:20:00"));  // full tie: list order
    EXPECT_EQ(Column(kSqlSelectRanked, kColName),
              (std::vector<std::string>{"b", "d", "g", "a", "c", "e"}));
    EXPECT_EQ(Column(kSqlSelectHandedIn, kColName),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "g"}));

    // Only the row whose 编号 is 1 gets a status, and kSqlSelectScored also needs 用时 and 得分, so only
    // a remains.
    Exec("update examinee set 状态=?, 备注=? where 编号=1", {std::string(kStatusDone), std::string("期末考试")});
    EXPECT_EQ(Column(kSqlSelectScored, kColName), (std::vector<std::string>{"a"}));
    // Clearing nulls 用时, so nothing counts as handed in, and 备注 of all seven rows reads as "".
    Exec(kSqlClearScores);
    EXPECT_TRUE(Column(kSqlSelectHandedIn, kColName).empty());
    EXPECT_EQ(Column(kSqlSelectExaminees, kColRemark), std::vector<std::string>(7, ""));
}

// group by puts null units or departments in one group, so seat 3 repeats seat 1 and is removed,
// and seat 6 repeats seat 2. Seat 5 survives the duplicate removal as its own group and is then
// removed for having no 姓名, leaving seats 1, 2 and 4.
TEST_F(DbTest, DuplicateRemovalKeepsTheFirstOfEachGroup) {
    Exec("insert into examinee(姓名,单位,部门,座位号) values('张三','甲',null,'1'),('李四','甲','一','2'),"
         "('张三','甲',null,'3'),('张三','乙',null,'4'),(null,'甲','一','5'),('李四','甲','一','6')");
    Exec(kSqlDeleteDuplicateExaminees);
    Exec(kSqlDeleteNamelessExaminees);
    EXPECT_EQ(Column(kSqlSelectExaminees, kColSeat), (std::vector<std::string>{"1", "2", "4"}));
}

// The paper gets three single-choice, one true/false and one multiple-choice question, numbered 1
// to 5 in insertion order.
TEST_F(DbTest, PaperTypeCountsOnTheClient) {
    const char* types[] = {kTypeSingle, kTypeSingle, kTypeTrueFalse, kTypeMultiple, kTypeSingle};
    long long number = 1;
    for (const char* t : types) {
        Exec("insert into question(编号,题型,题干,分值) values(?,?,?,?)",
             {number++, std::string(t), std::string("stem"), std::string("2")}, kClientDb);
    }
    CADOConn db;
    db.OpenConnection(kClientDb);
    auto rs = db.QueryRows(kSqlCountPaperTypes, kClientDb);
    ASSERT_TRUE(rs->IsOpen());
    EXPECT_EQ(rs->GetCollect("n1"), "3");
    EXPECT_EQ(rs->GetCollect("n2"), "1");
    EXPECT_EQ(rs->GetCollect("n3"), "1");
    // count(1) has no alias, so it is read by index.
    EXPECT_EQ(db.QueryRows(kSqlCountPaperQuestions, kClientDb)->GetCollect(0), "5");
    // No question has number 99, so the recordset is empty and therefore at EOF; number 4 is the
    // fourth inserted, the multiple-choice one.
    EXPECT_TRUE(db.QueryRows(kSqlSelectPaperQuestion, kClientDb, {99LL})->IsEOF());
    EXPECT_EQ(db.QueryRows(kSqlSelectPaperQuestion, kClientDb, {4LL})->GetCollect(kColType),
              kTypeMultiple);
    db.CloseConnection();
}

// The first insert is rolled back and the second committed. The third block ends with its
// transaction still open, and its insert does not remain, so only 判断题 is left.
TEST_F(DbTest, TransactionsAreAllOrNothing) {
    {
        CADOConn db;
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.BeginTransaction());
        EXPECT_TRUE(db.ExecuteStatement("insert into question(题型) values('单选题')", kServerDb));
        db.RollbackTransaction();
        ASSERT_TRUE(db.BeginTransaction());
        EXPECT_TRUE(db.ExecuteStatement("insert into question(题型) values('判断题')", kServerDb));
        ASSERT_TRUE(db.CommitTransaction());
        db.CloseConnection();
    }
    {
        CADOConn db;  // destroyed in the middle of a transaction: nothing stays
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.BeginTransaction());
        EXPECT_TRUE(db.ExecuteStatement("insert into question(题型) values('多选题')", kServerDb));
    }
    EXPECT_EQ(Column(kSqlSelectQuestions, kColType), (std::vector<std::string>{"判断题"}));
}

// Six threads each run 40 rounds, each on a new connection. Even rounds add a row through a
// recordset, and odd rounds insert and then update in one transaction. Every step must succeed by
// waiting for the others, not fail on a busy file.
TEST_F(DbTest, ConnectionsFromSeveralThreadsWaitForEachOther) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                CADOConn db;
                db.OpenConnection(kServerDb);
                if (i % 2 == 0) {
                    auto rs = db.QueryRows("select * from examinee order by id", kServerDb);
                    if (!rs->IsOpen()) { ++failures; continue; }
                    rs->AddNew();
                    rs->PutCollect(kColName, "t" + std::to_string(t));
                    // An integer put into the text column 座位号 is converted to the column's type by
                    // Update.
                    rs->PutCollect(kColSeat, static_cast<long long>(i));
                    try { rs->Update(); } catch (const DbError&) { ++failures; }
                } else if (!db.BeginTransaction() ||
                           !db.ExecuteStatement("insert into examinee(姓名,座位号) values(?,?)", kServerDb,
                                                {"t" + std::to_string(t), static_cast<long long>(i)}) ||
                           !db.ExecuteStatement("update examinee set 得分='1' where 姓名=?", kServerDb,
                                                {"t" + std::to_string(t)}) ||
                           !db.CommitTransaction()) {
                    ++failures;
                    // Rolls back after a failed step, so the connection is at rest before it
                    // closes.
                    db.RollbackTransaction();
                }
                try { db.CloseConnection(); } catch (const DbError&) { ++failures; }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Each round adds exactly one row, since the update adds none: 6 × 40 = 240.
    EXPECT_EQ(Column(kSqlSelectExaminees, kColName).size(), static_cast<size_t>(kThreads * kRounds));
    EXPECT_TRUE(messages.Messages().empty());
}

}  // namespace
}  // namespace vm

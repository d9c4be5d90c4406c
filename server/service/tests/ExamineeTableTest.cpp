// The examinee table as the running service uses it: the login check answers
// exactly as the database's own count would, and sees every change made by
// another connection, a replaced file included.
#include <filesystem>

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/DatabaseFile.h"
#include "common/db/Tables.h"
#include "common/settings/Settings.h"
#include "server/service/ExamineeTable.h"
#include "server/service/tests/BankFixture.h"

namespace vm {
namespace {

namespace fs = std::filesystem;

// Derives from the shared bank fixture, which supplies kServerDb and the helpers the tests call
// unqualified; the two static helpers open a connection of their own on each call, so they share
// no state with the ExamineeTable under test.
class ExamineeTableTest : public test::BankFixture {
protected:
    // The database's own answer on a connection of its own.
    static LoginMatch Counted(const std::string& file, const std::string& name, const std::string& seat) {
        // A fresh connection per call means the count is taken from the file as it is at that
        // moment, whatever the table under test holds or keeps open.
        CADOConn db;
        db.OpenConnection(file);
        // Name and seat are bound as parameters, not spliced into the SQL, so probes such as x'y
        // reach the database unchanged.
        auto rows = db.QueryRows("select count(*) from examinee where 姓名=? and 座位号=?", file,
                                 {name, seat});
        // An unopened record set or no row leaves n empty, which maps to Unreadable; this is how a
        // dropped or missing table shows up in the expected answer.
        const std::string n = rows->IsOpen() && !rows->IsEOF() ? rows->GetCollect(0) : "";
        db.CloseConnection();
        if (n.empty()) return LoginMatch::Unreadable;
        // Any count other than the text 0 means at least one match, so duplicate rows for a name
        // and seat still give Found.
        return n == "0" ? LoginMatch::NotFound : LoginMatch::Found;
    }

    static void Run(const std::string& file, const std::string& sql, const std::vector<DbValue>& params = {}) {
        CADOConn db;
        db.OpenConnection(file);
        // ASSERT_TRUE inside a void helper returns only from this helper, so a failed statement is
        // reported with its SQL and the connection's last error while the calling test goes on.
        ASSERT_TRUE(db.ExecuteStatement(sql, file, params)) << sql << ": " << db.LastError();
        db.CloseConnection();
    }
};

TEST_F(ExamineeTableTest, AnswersAsTheDatabaseDoesForEveryKindOfTable) {
    // The shipped table (answered from memory), the same with one seat stored
    // as a blob, and tables whose columns compare by other rules (a
    // case-blind name, a number column): each probe must get the database's
    // answer.
    struct Setup {
        const char* what;
        std::string file;
        std::string schema;  // empty: the shipped server.mdb
        bool blobSeat;
    };
    // Builds a table with the columns the tests use and only the name and seat types changed, so
    // the database itself decides whether 07 and 7, or ZHAO and zhao, match.
    auto schema = [](const char* name, const char* seat) {
        return std::string("create table examinee(id INTEGER PRIMARY KEY AUTOINCREMENT, 姓名 ") + name +
               ", 座位号 " + seat + ", 得分 TEXT, 用时 TEXT, 交卷时间 TEXT, 状态 TEXT);";
    };
    const Setup setups[] = {{"shipped", kServerDb, "", false},
                            {"blob seat", "blob.mdb", "", true},
                            {"case-blind name", "nocase.mdb", schema("TEXT COLLATE NOCASE", "TEXT"), false},
                            {"number seat", "number.mdb", schema("TEXT", "INTEGER"), false}};
    // Rows covering edge cases: a null name, an empty name, a trailing space, a quote inside a
    // name, a null seat and a seat with a leading zero.
    const std::pair<DbValue, DbValue> rows[] = {
        {"张三", "1"},  {"李四", "07"},       {std::monostate{}, "5"}, {"", "6"},
        {"王五 ", "8"}, {"zhao", "9"},        {"x'y", "10"},           {"钱七", std::monostate{}}};
    // Each probe is checked against Counted rather than a fixed answer, so one probe may have
    // different right answers in different tables and still pass in each.
    const std::pair<std::string, std::string> probes[] = {
        {"张三", "1"},  {"张三", "01"}, {"张三", " 1"}, {"李四", "07"}, {"李四", "7"},
        {"", "5"},      {"", "6"},      {"王五", "8"},  {"王五 ", "8"}, {"ZHAO", "9"},
        {"zhao", "9"},  {"x'y", "10"},  {"钱七", ""},   {"张三", "2"},  {"赵", "11"}};
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        if (!s.schema.empty()) {
            // Custom schemas create a new file with the service's password; the blob case copies
            // the shipped file, and the shipped case uses kServerDb itself.
            CreateDatabaseFile(s.file, s.schema, DatabasePassword());
        } else if (s.file != kServerDb) {
            fs::copy_file(kServerDb, s.file);
        }
        for (const auto& [name, seat] : rows)
            Run(s.file, "insert into examinee(姓名,座位号) values(?,?)", {name, seat});
        // Adds one row whose seat is stored as a blob literal rather than text; the probe after
        // the loop checks that the table compares such a row as the database does.
        if (s.blobSeat) Run(s.file, "insert into examinee(姓名,座位号) values('孙八', x'3132')");
        ExamineeTable table(s.file);
        for (const auto& [name, seat] : probes) {
            EXPECT_EQ(table.FindLogin(name, seat), Counted(s.file, name, seat)) << name << "|" << seat;
        }
        // Runs for every setup, though only the blob setup has this row; elsewhere both sides must
        // say NotFound.
        EXPECT_EQ(table.FindLogin("孙八", "12"), Counted(s.file, "孙八", "12"));
    }
}

TEST_F(ExamineeTableTest, ChangesByAnotherConnectionAreSeenAtTheNextCheck) {
    AddExaminee("张三", "1");
    AddExaminee("李四", "2");
    ExamineeTable table(kServerDb);
    EXPECT_EQ(table.FindLogin("张三", "1"), LoginMatch::Found);
    EXPECT_EQ(table.FindLogin("新人", "50"), LoginMatch::NotFound);

    AddExaminee("新人", "50");
    EXPECT_EQ(table.FindLogin("新人", "50"), LoginMatch::Found);
    // Each change goes through the fixture's connection while the table keeps its own; the next
    // FindLogin must reflect it without any call to refresh.
    Execute("delete from examinee where 座位号='1'");
    EXPECT_EQ(table.FindLogin("张三", "1"), LoginMatch::NotFound);
    Execute("update examinee set 姓名='李思' where 座位号='2'");
    EXPECT_EQ(table.FindLogin("李四", "2"), LoginMatch::NotFound);
    EXPECT_EQ(table.FindLogin("李思", "2"), LoginMatch::Found);

    // The service's own hand-ins are stored through the same connection.
    const HandInRecord handIn{"2", "85.5", "00:30:34", "2020-08-02 10:31:07"};
    // StoreHandIns takes pointers to records; here a single record gives the one-element result
    // true.
    EXPECT_EQ(table.StoreHandIns({&handIn}), std::vector<bool>{true});
    EXPECT_EQ(QueryText("select 得分 from examinee where 座位号='2'"), "85.5");
    EXPECT_EQ(QueryText("select 状态 from examinee where 座位号='2'"), kStatusDone);
    // After a write through the table's own connection, the row is still found, and the external
    // delete that follows is still seen.
    EXPECT_EQ(table.FindLogin("李思", "2"), LoginMatch::Found);
    Execute("delete from examinee where 座位号='2'");
    EXPECT_EQ(table.FindLogin("李思", "2"), LoginMatch::NotFound);
}

TEST_F(ExamineeTableTest, ReplacedFileAndUnreadableTable) {
    AddExaminee("张三", "1");
    fs::copy_file(kServerDb, "replacement.mdb");
    Run("replacement.mdb", "update examinee set 姓名='张山'");
    ExamineeTable table(kServerDb);
    EXPECT_EQ(table.FindLogin("张三", "1"), LoginMatch::Found);

    // Renaming puts a different file at the same path; a table still holding the old file would
    // keep answering Found for 张三.
    fs::rename("replacement.mdb", kServerDb);
    EXPECT_EQ(table.FindLogin("张三", "1"), LoginMatch::NotFound);
    EXPECT_EQ(table.FindLogin("张山", "1"), LoginMatch::Found);

    Execute("drop table examinee");
    // With the table dropped, the check answers Unreadable rather than NotFound, and a hand-in
    // reports false.
    EXPECT_EQ(table.FindLogin("张山", "1"), LoginMatch::Unreadable);
    const HandInRecord handIn{"1", "90", "00:01:05", "2020-08-02 10:31:07"};
    EXPECT_EQ(table.StoreHandIns({&handIn}), std::vector<bool>{false});
    // The recreated table has only six text columns; finding the row again shows the check works
    // once the table is back, with no new ExamineeTable.
    Execute("create table examinee(姓名 TEXT, 座位号 TEXT, 得分 TEXT, 用时 TEXT, 交卷时间 TEXT, 状态 TEXT)");
    Execute("insert into examinee(姓名,座位号) values('张山','1')");
    EXPECT_EQ(table.FindLogin("张山", "1"), LoginMatch::Found);

    fs::rename(kServerDb, "moved.mdb");
    // With no file at the path, the check answers Unreadable.
    EXPECT_EQ(table.FindLogin("张山", "1"), LoginMatch::Unreadable);
}

}  // namespace
}  // namespace vm

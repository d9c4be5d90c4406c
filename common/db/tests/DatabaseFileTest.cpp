/*
 * Tests for creating and checking the shipped database files inside the fixture's temporary
 * folder, which already holds a file named config. Bytes reads a whole file so that a later
 * comparison can prove the file was left unchanged. Files lists the folder's names in sorted
 * order, so each test can compare the listing with a fixed vector. The tests cover four things:
 * the empty tables and the write-ahead-log journal mode, refusal to overwrite files that exist,
 * removal of every trace of a failed creation, and making missing folders.
 */
#include <fstream>
#include <sstream>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/DatabaseFile.h"
#include "common/db/Tables.h"
#include "common/db/tests/DbTestSupport.h"

namespace fs = std::filesystem;

namespace vm {
namespace {

class DatabaseFileTest : public test::TestDir {
protected:
    // Binary mode keeps every byte as it is, so equal strings mean identical file contents.
    static std::string Bytes(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir())) names.push_back(e.path().filename().string());
        // directory_iterator yields names in no set order, and sorting makes the listing
        // comparable with the expected vectors.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DatabaseFileTest, ShippedFilesHoldTheEmptyTables) {
    CopyShippedDatabases();
    const struct {
        const char* file;
        const char* sql;
        std::vector<std::string> columns;
    } cases[] = {
        {kServerDb, "select * from examinee",
         {"id", "编号", "姓名", "姓别", "单位", "部门", "座位号", "得分", "用时", "状态", "交卷时间", "备注"}},
        {kServerDb, "select * from question",
         {"id", "编号", "科目", "题型", "题干", "答案", "A", "B", "C", "D", "分值"}},
        {kClientDb, "select * from question", {"编号", "题型", "题干", "分值", "A", "B", "C", "D", "答题"}},
    };
    for (const auto& c : cases) {
        CADOConn db;
        db.OpenConnection(c.file);
        auto rs = db.QueryRows(c.sql, c.file);
        ASSERT_TRUE(rs->IsOpen()) << c.file << " " << c.sql;
        EXPECT_EQ(rs->Columns(), c.columns) << c.file << " " << c.sql;
        EXPECT_EQ(rs->RecordCount(), 0);
        // Each shipped file is expected to use write-ahead logging; GetCollect(0) reads the first
        // column of the single result row.
        EXPECT_EQ(db.QueryRows("PRAGMA journal_mode", c.file)->GetCollect(0), "wal");
    }
    EXPECT_FALSE(CADOConn().QueryRows("select * from interim", kServerDb)->IsOpen());
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(DatabaseFileTest, CreationNeverOverwrites) {
    ASSERT_TRUE(CreateShippedDatabases(Dir().string()));
    EXPECT_EQ(Files(), (std::vector<std::string>{"client.mdb", "config", "server.mdb"}));
    {
        CADOConn db;  // a fresh file works and remembers what is written
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.ExecuteStatement("insert into examinee(姓名) values('kept')", kServerDb));
        db.CloseConnection();
    }
    // The bytes are taken after a real write, so the comparisons below also prove that the second
    // creation kept the written row.
    const std::string server = Bytes(Dir() / "server.mdb");
    const std::string client = Bytes(Dir() / "client.mdb");

    // With both files present the call returns false and shows one message per file, server.mdb
    // first, then client.mdb.
    EXPECT_FALSE(CreateShippedDatabases(Dir().string()));
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "The file '" + (Dir() / "server.mdb").string() +
                                 "' exists already; it was left unchanged.");
    EXPECT_NE(shown[1].text.find("client.mdb' exists already"), std::string::npos);
    EXPECT_EQ(Bytes(Dir() / "server.mdb"), server);
    EXPECT_EQ(Bytes(Dir() / "client.mdb"), client);
    EXPECT_EQ(Files(), (std::vector<std::string>{"client.mdb", "config", "server.mdb"}));

    // Only the missing one is made.
    fs::remove(Dir() / "client.mdb");
    messages.Clear();
    // Still false because server.mdb exists, but client.mdb is made again, and only server.mdb
    // produces a message.
    EXPECT_FALSE(CreateShippedDatabases(Dir().string()));
    EXPECT_EQ(messages.Messages().size(), 1u);
    EXPECT_TRUE(fs::exists(Dir() / "client.mdb"));
    EXPECT_EQ(Bytes(Dir() / "server.mdb"), server);
}

TEST_F(DatabaseFileTest, FailedCreationLeavesNothingBehind) {
    // A broken schema and a folder that cannot be reached both throw DbError, and the listing
    // proves that neither left a partial file.
    EXPECT_THROW(CreateDatabaseFile("broken.mdb", "create table oops(", "pw"), DbError);
    EXPECT_THROW(CreateDatabaseFile("no/such/folder/x.mdb", ClientSchema(), "pw"), DbError);
    EXPECT_EQ(Files(), (std::vector<std::string>{"config"}));
}

TEST_F(DatabaseFileTest, MakesTheFolderWhenMissing) {
    // Both missing levels a/b are made; a target that is an ordinary file fails with exactly one
    // message.
    ASSERT_TRUE(CreateShippedDatabases((Dir() / "a" / "b").string()));
    EXPECT_TRUE(fs::exists(Dir() / "a" / "b" / "server.mdb"));
    std::ofstream(Dir() / "plainfile") << "x";
    EXPECT_FALSE(CreateShippedDatabases((Dir() / "plainfile").string()));
    EXPECT_EQ(messages.Messages().size(), 1u);
}

}  // namespace
}  // namespace vm

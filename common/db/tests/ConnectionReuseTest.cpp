// Kept connections: taken back only for the same file and password, never
// in the middle of a transaction, and all released with the last guard.
#include "common/db/ConnectionReuse.h"

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/db/DatabaseFile.h"
#include "common/db/tests/DbTestSupport.h"
#include "common/settings/Settings.h"

namespace fs = std::filesystem;

namespace vm::test {
namespace {

class ConnectionReuseTest : public DbTest {
protected:
    static long Count(const std::string& file = kServerDb, const char* table = kTableExaminee) {
        CADOConn db;
        db.OpenConnection(file);
        auto rs = db.QueryRows(std::string("select count(*) as n from ") + table, file);
        const long n = rs->IsOpen() ? std::stol(rs->GetCollect("n")) : -1;
        db.CloseConnection();
        return n;
    }
};

TEST_F(ConnectionReuseTest, ClosedConnectionsAreKeptOnlyWhileAGuardExists) {
    Count();
    EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 0);
    {
        KeepConnections keep(kServerDb);
        AddExaminee(1, "甲", std::string("1"));
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
        // Taken back and kept again: still one.
        EXPECT_EQ(Count(), 1);
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
        {
            KeepConnections nested(kServerDb);
        }
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
        // Two at once: both kept afterwards.
        CADOConn a, b;
        a.OpenConnection(kServerDb);
        b.OpenConnection(kServerDb);
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 0);
        a.CloseConnection();
        b.CloseConnection();
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 2);
        // Other files are not kept.
        Count(kClientDb, kTableQuestion);
        EXPECT_EQ(KeepConnections::KeptCount(kClientDb), 0);
    }
    EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 0);
    // The last close checkpointed and removed the write-ahead log.
    EXPECT_FALSE(fs::exists(std::string(kServerDb) + "-wal"));
    EXPECT_EQ(Count(), 1);
}

TEST_F(ConnectionReuseTest, AConnectionInATransactionIsNotKept) {
    KeepConnections keep(kServerDb);
    {
        CADOConn db;
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.BeginTransaction());
        ASSERT_TRUE(db.ExecuteStatement("insert into examinee(姓名) values('乙')", kServerDb));
        db.CloseConnection();
    }
    EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 0);
    // The unfinished transaction was rolled back with its connection.
    EXPECT_EQ(Count(), 0);
}

// A file replaced or rewritten while its connection was kept is opened
// afresh, so the next piece of work sees the file that is there now.
TEST_F(ConnectionReuseTest, AChangedFileIsOpenedAfresh) {
    KeepConnections keep(kServerDb);
    AddExaminee(1, "甲", std::string("1"));
    ASSERT_EQ(Count(), 1);
    ASSERT_EQ(KeepConnections::KeptCount(kServerDb), 1);

    // Replaced by another file (new inode).
    CreateDatabaseFile("other.mdb", ServerSchema(), kDefaultDatabasePassword);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(std::string(kServerDb) + suffix);
    fs::rename("other.mdb", kServerDb);
    EXPECT_EQ(Count(), 0);

    // Rewritten in place (same inode): a copy of a file with two rows.
    AddExaminee(1, "甲", std::string("1"));
    AddExaminee(2, "乙", std::string("2"));
    {
        CADOConn db;  // a copy without a log: checkpointed first
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.ExecuteStatement("vacuum into 'two.mdb'", kServerDb)) << db.LastError();
        ASSERT_TRUE(db.ExecuteStatement("delete from examinee", kServerDb));
        db.CloseConnection();
    }
    ASSERT_EQ(Count(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later modification time
    fs::copy_file("two.mdb", kServerDb, fs::copy_options::overwrite_existing);
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(std::string(kServerDb) + suffix);
    EXPECT_EQ(Count(), 2);
}

TEST_F(ConnectionReuseTest, AChangedDatabasePasswordIsCheckedAgain) {
    KeepConnections keep(kServerDb);
    ASSERT_EQ(Count(), 0);
    ASSERT_EQ(KeepConnections::KeptCount(kServerDb), 1);
    ASSERT_TRUE(SetDatabasePassword("changed on this machine"));
    CADOConn db;
    db.OpenConnection(kServerDb);
    EXPECT_FALSE(db.IsOpen());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "Not a valid password.");
}

TEST_F(ConnectionReuseTest, ManyThreadsShareTheKeptConnections) {
    KeepConnections keep(kServerDb);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                CADOConn db;
                db.OpenConnection(kServerDb);
                db.ExecuteStatement("insert into examinee(编号,姓名) values(?,?)", kServerDb,
                                    {static_cast<long long>(t * 100 + i), std::string("x")});
                db.CloseConnection();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(Count(), 200);
    EXPECT_LE(KeepConnections::KeptCount(kServerDb), 4);
    EXPECT_GE(KeepConnections::KeptCount(kServerDb), 1);
}

}  // namespace
}  // namespace vm::test

// The scoped connection closes on every way out of its scope, quietly, and
// through the close that keeps connections for reuse; the scoped transaction
// rolls back unless committed.
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/db/ConnectionReuse.h"
#include "common/db/ScopedConnection.h"
#include "common/db/ScopedTransaction.h"
#include "common/db/tests/DbTestSupport.h"

namespace vm::test {
namespace {

constexpr const char* kInsert = "insert into examinee(姓名) values('甲')";
constexpr const char* kCount = "select count(*) from examinee";

long CountOn(CADOConn& db) { return std::stol(db.QueryRows(kCount, kServerDb)->GetCollect(0)); }

class ScopedWorkTest : public DbTest {};

// A connection goes back to the kept ones only through a close: one kept
// connection after each scope shows that the scope closed it, and that the
// close was the one that keeps connections.
TEST_F(ScopedWorkTest, TheConnectionIsClosedOnEveryWayOutOfItsScope) {
    KeepConnections keep(kServerDb);
    const struct {
        const char* way;
        void (*work)(ScopedConnection&);
    } cases[] = {
        {"end of the block", [](ScopedConnection& db) { db.ExecuteStatement(kInsert, kServerDb); }},
        {"exception", [](ScopedConnection& db) {
             db.QueryRows(kCount, kServerDb)->GetCollect("no such column");  // throws DbError
         }},
        // The current recordset is not open: CloseConnection would throw.
        {"failed query", [](ScopedConnection& db) { db.QueryRows("select nonsense", kServerDb); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        try {
            ScopedConnection db(kServerDb);
            ASSERT_TRUE(db.IsOpen());
            ASSERT_EQ(KeepConnections::KeptCount(kServerDb), 0);
            c.work(db);
        } catch (const DbError&) {
        }
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
    }
    {
        ScopedConnection db(kServerDb);
        db.Close();
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
    }  // nothing left to close
    EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ScopedWorkTest, AFileThatCannotBeOpenedIsShownOnceAndNothingThrows) {
    {
        ScopedConnection db("missing.mdb");
        EXPECT_FALSE(db.IsOpen());
        EXPECT_FALSE(db.ExecuteStatement(kInsert, "missing.mdb"));
        ScopedTransaction transaction(db);
        EXPECT_FALSE(transaction.Begun());
        EXPECT_FALSE(transaction.Commit());
    }
    EXPECT_EQ(messages.Messages().size(), 1u);
}

TEST_F(ScopedWorkTest, ATransactionIsRolledBackUnlessCommitted) {
    KeepConnections keep(kServerDb);
    ScopedConnection db(kServerDb);
    ASSERT_TRUE(db.IsOpen());
    {
        ScopedTransaction transaction(db);
        ASSERT_TRUE(transaction.Begun());
        ASSERT_TRUE(db.ExecuteStatement(kInsert, kServerDb));
    }  // left without a commit
    EXPECT_EQ(CountOn(db), 0);
    try {
        ScopedTransaction transaction(db);
        ASSERT_TRUE(transaction.Begun());
        ASSERT_TRUE(db.ExecuteStatement(kInsert, kServerDb));
        throw std::runtime_error("the work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(CountOn(db), 0);
    {
        ScopedTransaction transaction(db);
        ASSERT_TRUE(transaction.Begun());
        ASSERT_TRUE(db.ExecuteStatement(kInsert, kServerDb));
        transaction.Rollback();
        EXPECT_EQ(CountOn(db), 0);
        EXPECT_FALSE(transaction.Commit());  // nothing left to commit
    }
    {
        ScopedTransaction transaction(db);
        ASSERT_TRUE(transaction.Begun());
        ASSERT_TRUE(db.ExecuteStatement(kInsert, kServerDb));
        EXPECT_TRUE(transaction.Commit());
    }  // committed: the end of the scope changes nothing
    EXPECT_EQ(CountOn(db), 1);
    // Every transaction ended, so the connection is at rest and is kept.
    db.Close();
    EXPECT_EQ(KeepConnections::KeptCount(kServerDb), 1);
    EXPECT_EQ(Column(kSqlSelectExaminees, kColName), (std::vector<std::string>{"甲"}));
}

TEST_F(ScopedWorkTest, AFailedCommitIsRolledBackAndKeepsItsReason) {
    ScopedConnection db(kServerDb);
    // A reference checked only at the commit makes the commit fail.
    ASSERT_TRUE(db.ExecuteStatement("PRAGMA foreign_keys=ON", kServerDb));
    ASSERT_TRUE(db.ExecuteStatement("create temp table parent(id integer primary key)", kServerDb));
    ASSERT_TRUE(db.ExecuteStatement(
        "create temp table child(parent references parent(id) deferrable initially deferred)",
        kServerDb));
    {
        ScopedTransaction transaction(db);
        ASSERT_TRUE(transaction.Begun());
        ASSERT_TRUE(db.ExecuteStatement(kInsert, kServerDb));
        ASSERT_TRUE(db.ExecuteStatement("insert into child values(7)", kServerDb));
        EXPECT_FALSE(transaction.Commit());
    }
    EXPECT_NE(db.LastError().find("FOREIGN KEY"), std::string::npos) << db.LastError();
    EXPECT_EQ(CountOn(db), 0);
}

}  // namespace
}  // namespace vm::test

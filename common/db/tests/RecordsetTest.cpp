/*
 * Tests for the recordsets that CADOConn::QueryRows returns. The fixture adds examinees numbered 1
 * to 5, named n1 to n5, with seats "1" to "5", and keeps one connection db open, which TearDown
 * closes quietly. Rows are read when the query runs, so counts are exact and later table changes
 * stay hidden. Move positions count from the first row, and fields are reached by name or by
 * position. Writes through AddNew, PutCollect, Update and Delete go straight to the table, while
 * aggregates, column subsets and joins are read-only. A recordset can outlive its CADOConn.
 */
#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/db/tests/DbTestSupport.h"

namespace vm {
namespace {

class RecordsetTest : public test::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        for (int i = 1; i <= 5; ++i) AddExaminee(i, "n" + std::to_string(i), std::to_string(i));
        db.OpenConnection(kServerDb);
    }
    void TearDown() override {
        // CloseQuietly is used because some tests, such as
        // CloseConnectionClosesTheCurrentRecordset, have already closed db.
        db.CloseQuietly();
        DbTest::TearDown();
    }
    CADOConn db;
};

TEST_F(RecordsetTest, StaticCursorCountsAndMoves) {
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    ASSERT_TRUE(rs->IsOpen());
    // The count is known at once because all rows were read when the query ran.
    EXPECT_EQ(rs->RecordCount(), 5);  // exact before walking
    EXPECT_FALSE(rs->IsBOF());
    EXPECT_EQ(rs->GetCollect(kColName), "n1");

    std::vector<std::string> seen;
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) seen.push_back(rs->GetCollect(kColSeat));
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Past the end, moving on or reading a field throws DbError rather than returning empty text.
    EXPECT_THROW(rs->MoveNext(), DbError);
    EXPECT_THROW(rs->GetCollect(kColName), DbError);

    // Move(n) lands on row n from the first, counted from 0: 4 is n5, 5 is one past the last and
    // gives EOF, and -1 is before the first and gives BOF.
    const struct { long n; std::string name; bool eof; bool bof; } moves[] = {
        {0, "n1", false, false}, {2, "n3", false, false}, {4, "n5", false, false},
        {5, "", true, false},    {-1, "", false, true},
    };
    for (const auto& m : moves) {
        rs->MoveLast();  // Move counts from the first row, wherever the cursor is
        rs->Move(m.n);
        EXPECT_EQ(rs->IsEOF(), m.eof) << m.n;
        EXPECT_EQ(rs->IsBOF(), m.bof) << m.n;
        if (!m.eof && !m.bof) {
            EXPECT_EQ(rs->GetCollect(kColName), m.name);
        }
    }
    rs->MoveLast();
    EXPECT_EQ(rs->GetCollect(kColName), "n5");
    rs->MoveFirst();
    // Stepping back from the first row gives BOF, and a further step back throws.
    rs->MovePrevious();
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_THROW(rs->MovePrevious(), DbError);

    // An empty result is at BOF and EOF at once, and it has no current row to read.
    auto empty = db.QueryRows("select * from examinee where 姓名='nobody'", kServerDb);
    EXPECT_TRUE(empty->IsEOF());
    EXPECT_TRUE(empty->IsBOF());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_THROW(empty->GetCollect(kColName), DbError);
}

TEST_F(RecordsetTest, RowsAreReadBeforeWalkingSoLaterChangesDoNotShow) {
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    ASSERT_TRUE(db.ExecuteStatement("delete from examinee", kServerDb));
    EXPECT_EQ(rs->RecordCount(), 5);
    rs->MoveLast();
    EXPECT_EQ(rs->GetCollect(kColName), "n5");
}

TEST_F(RecordsetTest, FieldsByNameAndPosition) {
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    const std::vector<std::string> expected{"id",   "编号", "姓名", "姓别",     "单位", "部门",
                                            "座位号", "得分", "用时", "状态", "交卷时间", "备注"};
    EXPECT_EQ(rs->Columns(), expected);
    // Position 2 is 姓名 in the zero-based column list; 12 is one past the last of the twelve
    // columns.
    EXPECT_EQ(rs->GetCollect(2), "n1");
    EXPECT_EQ(rs->GetCollect("ID"), rs->GetCollect("id"));  // names ignore ASCII case
    EXPECT_THROW(rs->GetCollect("nosuchcolumn"), DbError);
    EXPECT_THROW(rs->GetCollect(12), DbError);
    EXPECT_THROW(rs->GetCollect(-1), DbError);
}

TEST_F(RecordsetTest, AddNewWritesThroughAndBecomesCurrent) {
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    rs->AddNew();
    // A new row starts with every field null until PutCollect sets it.
    EXPECT_TRUE(rs->IsNull(kColName));
    rs->PutCollect(kColName, std::string("王五"));
    rs->PutCollect(kColNumber, 6LL);
    rs->PutCollect(kColSeat, std::string("12"));
    EXPECT_EQ(rs->GetCollect(kColName), "王五");  // pending value visible before Update
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 6);
    // Update inserts the row and reads it back, so the database gives it id 6 after ids 1 to 5; it
    // becomes the current row and is the last one.
    EXPECT_EQ(rs->GetCollect(kColId), "6");  // assigned by the database
    EXPECT_EQ(rs->GetCollect(kColName), "王五");
    EXPECT_TRUE(rs->IsNull(kColScore));
    rs->MoveNext();
    EXPECT_TRUE(rs->IsEOF());

    // An empty AddNew still makes a row.
    rs->AddNew();
    // Even an AddNew with no fields set inserts a row, and its null name reads as empty text.
    rs->Update();
    EXPECT_EQ(Column(kSqlSelectExaminees, kColName),
              (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5", "王五", ""}));
}

TEST_F(RecordsetTest, ChangesOfTheCurrentRowWriteThrough) {
    auto rs = db.QueryRows("select * from examinee where 座位号=?", kServerDb, {std::string("3")});
    ASSERT_EQ(rs->RecordCount(), 1);
    rs->PutCollect(kColScore, std::string("85.5"));
    rs->PutCollect(kColTimeUsed, std::string("00:30:34"));
    rs->Update();
    EXPECT_EQ(rs->GetCollect(kColScore), "85.5");
    // Only the matched row changed; the names check shows the other columns stayed the same.
    EXPECT_EQ(Column(kSqlSelectExaminees, kColScore),
              (std::vector<std::string>{"", "", "85.5", "", ""}));
    EXPECT_EQ(Column(kSqlSelectExaminees, kColName),
              (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5"}));

    // Moving on saves pending changes; CancelUpdate forgets them.
    auto all = db.QueryRows(kSqlSelectExaminees, kServerDb);
    all->PutCollect(kColRemark, std::string("期中"));
    // Moving on saves the first row's pending remark; the second row's remark is then dropped by
    // CancelUpdate, which brings back the stored empty value.
    all->MoveNext();
    all->PutCollect(kColRemark, std::string("dropped"));
    all->CancelUpdate();
    EXPECT_EQ(all->GetCollect(kColRemark), "");
    all->MoveNext();
    EXPECT_EQ(Column(kSqlSelectExaminees, kColRemark),
              (std::vector<std::string>{"期中", "", "", "", ""}));
}

TEST_F(RecordsetTest, DeletingWhileWalkingVisitsEveryRowOnce) {
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    std::vector<std::string> seen;
    while (!rs->IsEOF()) {
        seen.push_back(rs->GetCollect(kColName));
        // Delete removes the row from the table at once but leaves the cursor on it, so reads
        // throw until the next move.
        rs->Delete();
        EXPECT_THROW(rs->GetCollect(kColName), DbError);  // deleted, still current
        rs->MoveNext();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5"}));
    // Each delete lowers the count, and once every row is gone the recordset is at BOF.
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->IsBOF());
    EXPECT_TRUE(Column(kSqlSelectExaminees, kColName).empty());
}

TEST_F(RecordsetTest, DeletedRowsAreSkippedByMoves) {
    auto rs = db.QueryRows(kSqlSelectExaminees, kServerDb);
    // Move(1) selects n2; MoveLast then selects n5, and both rows are deleted, so 3 of the 5
    // remain.
    rs->Move(1);
    rs->Delete();
    rs->MoveLast();
    rs->Delete();
    EXPECT_EQ(rs->RecordCount(), 3);
    std::vector<std::string> seen;
    for (rs->MoveFirst(); !rs->IsEOF(); rs->MoveNext()) seen.push_back(rs->GetCollect(kColName));
    EXPECT_EQ(seen, (std::vector<std::string>{"n1", "n3", "n4"}));
    // Move skips deleted rows: among n1, n3 and n4, position 2 is n4, which is also the last row.
    rs->Move(2);
    EXPECT_EQ(rs->GetCollect(kColName), "n4");
    rs->MoveLast();
    EXPECT_EQ(rs->GetCollect(kColName), "n4");
}

TEST_F(RecordsetTest, QueriesOtherThanOneTableAreReadOnly) {
    const char* readOnly[] = {
        "select count(*) from examinee",
        "select 姓名 from examinee",
        "select * from examinee e join question q on q.id = e.id",
    };
    for (const char* sql : readOnly) {
        auto rs = db.QueryRows(sql, kServerDb);
        ASSERT_TRUE(rs->IsOpen()) << sql;
        // AddNew throws even when the result is empty; PutCollect and Delete are tried only when a
        // current row exists.
        EXPECT_THROW(rs->AddNew(), DbError) << sql;
        if (!rs->IsEOF()) {
            EXPECT_THROW(rs->PutCollect(rs->Columns()[0], 1LL), DbError) << sql;
            EXPECT_THROW(rs->Delete(), DbError) << sql;
        }
    }
}

TEST_F(RecordsetTest, FailedWriteThrowsAndChangesNothing) {
    ASSERT_TRUE(db.ExecuteStatement(kSqlCreateInterim, kServerDb));
    auto rs = db.QueryRows(kSqlSelectInterim, kServerDb);
    rs->AddNew();
    rs->PutCollect(kColType, std::string(kTypeSingle));
    rs->PutCollect(kColStem, std::string(256, 'x'));
    // A 256-character stem is rejected while 255 is accepted, and the failed insert leaves no row
    // and no current position.
    EXPECT_THROW(rs->Update(), DbError);
    EXPECT_EQ(rs->RecordCount(), 0);
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_TRUE(Column(kSqlSelectInterim, kColStem).empty());

    rs->AddNew();
    rs->PutCollect(kColStem, std::string(255, 'x'));
    rs->Update();
    EXPECT_EQ(rs->GetCollect(kColInterimId), "1");

    // The row went away under another connection.
    ASSERT_TRUE(db.ExecuteStatement(kSqlDeleteInterim, kServerDb));
    rs->PutCollect(kColStem, std::string("changed"));
    // Updating a row that no longer exists in the table throws and does not insert it again.
    EXPECT_THROW(rs->Update(), DbError);
    EXPECT_TRUE(Column(kSqlSelectInterim, kColStem).empty());
    EXPECT_THROW(rs->PutCollect("nosuchcolumn", 1LL), DbError);
}

TEST_F(RecordsetTest, ClientPaperRowsWithoutKeyCanBeAnswered) {
    for (long long n = 1; n <= 3; ++n) {
        Exec("insert into question(编号,题型,题干,分值) values(?,?,?,?)",
             {n, std::string(kTypeSingle), "q" + std::to_string(n), std::string("2")}, kClientDb);
    }
    CADOConn client;
    client.OpenConnection(kClientDb);
    // Question number 2 is selected by parameter; this client table has no id column, yet Update
    // writes the answer to that one row only.
    auto rs = client.QueryRows(kSqlSelectPaperQuestion, kClientDb, {2LL});
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Columns(), (std::vector<std::string>{"编号", "题型", "题干", "分值", "A", "B", "C",
                                                       "D", "答题"}));
    rs->PutCollect(kColReply, std::string("ACD"));
    rs->Update();
    client.CloseConnection();
    EXPECT_EQ(Column(kSqlSelectQuestions, kColReply, kClientDb),
              (std::vector<std::string>{"", "ACD", ""}));
    EXPECT_EQ(Column(kSqlSelectAnsweredQuestions, kColNumber, kClientDb),
              (std::vector<std::string>{"2"}));
}

TEST_F(RecordsetTest, RecordsetOutlivesItsAccessObject) {
    RecordsetPtr rs;
    {
        CADOConn shortLived;
        shortLived.OpenConnection(kServerDb);
        rs = shortLived.QueryRows(kSqlSelectExaminees, kServerDb);
    }  // destroyed without CloseConnection
    // Destroying the CADOConn without CloseConnection leaves the recordset open and able to write.
    ASSERT_TRUE(rs->IsOpen());
    rs->MoveLast();
    rs->PutCollect(kColScore, std::string("60"));
    rs->Update();
    // The recordset is released before a separate connection reads the table back.
    rs.reset();
    EXPECT_EQ(Column(kSqlSelectExaminees, kColScore), (std::vector<std::string>{"", "", "", "", "60"}));
}

TEST_F(RecordsetTest, CloseConnectionClosesTheCurrentRecordset) {
    auto older = db.QueryRows(kSqlSelectExaminees, kServerDb);
    auto current = db.QueryRows(kSqlSelectExaminees, kServerDb);
    db.CloseConnection();
    // Closing the connection closes only the most recent recordset; an older one keeps the rows it
    // already read, but its Update now throws.
    EXPECT_FALSE(current->IsOpen());
    EXPECT_THROW(current->RecordCount(), DbError);
    // An earlier recordset keeps its rows but can no longer write.
    EXPECT_EQ(older->RecordCount(), 5);
    older->PutCollect(kColScore, std::string("1"));
    EXPECT_THROW(older->Update(), DbError);
}

}  // namespace
}  // namespace vm

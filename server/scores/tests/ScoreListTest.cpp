/*
 * Tests LoadScoreList in Table and Ranked order, LoadExamName and LoadScoreWindowData against the
 * fixture database, which starts without examinees. Only rows with a time used are listed. Ranking
 * orders by the numeric value of the score, highest first, then by shorter time, then by table
 * order, with a score that is no number last. The number column is renumbered from 1 in both
 * orders. Null columns load as empty text. The exam name comes only from 备注 of row 编号 1, and a
 * failed load gives no value and one message.
 */
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/scores/ScoreList.h"
#include "server/scores/tests/ScoreFixture.h"

namespace vm::test {
namespace {

using scores::LoadExamName;
using scores::LoadScoreList;
using scores::LoadScoreWindowData;
using scores::ScoreList;
using scores::ScoreOrder;
using ::testing::ElementsAre;

// Column `column` of every row, top to bottom.
std::vector<std::string> ColumnOf(const ScoreList& list, std::size_t column) {
    // Collects one column of every row, in list order.
    std::vector<std::string> out;
    for (const auto& row : list) out.push_back(row[column]);
    return out;
}

class ScoreListTest : public ScoresTest {};

TEST_F(ScoreListTest, RanksByTheNumberOfTheScoreNotItsText) {
    // Table order 85, 100, 9.5, a score that is no number, 85.5.
    AddHandedIn({{"85", "00:30:00", "2024-06-01 10:30:00"},
                 {"100", "00:40:00", "2024-06-01 10:40:00"},
                 {"9.5", "00:20:00", "2024-06-01 10:20:00"},
                 {"缺考", "00:10:00", "2024-06-01 10:10:00"},
                 {"85.5", "00:50:00", "2024-06-01 10:50:00"}});

    // Compared as text, "9.5" would come first; as numbers 100 leads and the non-number goes last.
    const auto ranked = LoadScoreList(ScoreOrder::Ranked);
    ASSERT_TRUE(ranked);
    EXPECT_THAT(ColumnOf(*ranked, scores::kScore), ElementsAre("100", "85.5", "85", "9.5", "缺考"));
    // The number is the position in the returned list, not 编号: in ranked order seat 2's row gets
    // 1.
    EXPECT_THAT(ColumnOf(*ranked, scores::kNumber), ElementsAre("1", "2", "3", "4", "5"));

    const auto unranked = LoadScoreList(ScoreOrder::Table);
    ASSERT_TRUE(unranked);
    EXPECT_THAT(ColumnOf(*unranked, scores::kScore), ElementsAre("85", "100", "9.5", "缺考", "85.5"));
    EXPECT_THAT(ColumnOf(*unranked, scores::kNumber), ElementsAre("1", "2", "3", "4", "5"));
    // A successful load shows no message.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ScoreListTest, EqualScoresRankByShorterTimeThenTableOrder) {
    AddHandedIn({{"90", "00:31:02", "2024-06-01 10:31:02"},
                 {"90", "00:25:10", "2024-06-01 10:25:10"},
                 {"90", "00:31:02", "2024-06-01 10:31:03"},
                 {"90", "01:05:00", "2024-06-01 11:05:00"}});

    const auto ranked = LoadScoreList(ScoreOrder::Ranked);
    ASSERT_TRUE(ranked);
    // Seat 2's 00:25:10 comes first. Seats 1 and 3 share 00:31:02 and keep table order, even
    // though their hand-in times differ by a second.
    EXPECT_THAT(ColumnOf(*ranked, scores::kSeat), ElementsAre("2", "1", "3", "4"));
    EXPECT_THAT(ColumnOf(*ranked, scores::kTimeUsed),
                ElementsAre("00:25:10", "00:31:02", "00:31:02", "01:05:00"));
}

TEST_F(ScoreListTest, ExamineeWithoutTimeUsedIsInNeitherOrder) {
    AddHandedIn({{"70", "00:30:00", "2024-06-01 10:30:00"}});
    // Never handed in, although score and status are filled.
    AddExaminee({"未交卷", "2", "女", "单位", "部门"});
    // This row has score, status and hand-in time, but 用时 stays null.
    Execute("update examinee set 得分='99',状态='已考试',交卷时间='2024-06-01 10:00:00' where 座位号='2'");

    for (ScoreOrder order : {ScoreOrder::Table, ScoreOrder::Ranked}) {
        const auto list = LoadScoreList(order);
        ASSERT_TRUE(list);
        // Only the examinee with a time used appears, in both orders.
        EXPECT_THAT(ColumnOf(*list, scores::kName), ElementsAre("考生1"));
    }
}

TEST_F(ScoreListTest, RowHoldsAllNineColumnsWithNullAsEmptyText) {
    AddExaminee({"张三", "12", "男", "第一中学", "教务处"});
    AddExaminee({"李四", "13", "", "", ""});
    StoreHandIn("12", {"85.5", "00:30:34", "2024-06-01 10:30:34"});
    // A hand-in without score or hand-in time still has its row.
    Execute("update examinee set 用时='00:12:00', 姓别=null, 单位=null, 部门=null where 座位号='13'");

    const auto list = LoadScoreList(ScoreOrder::Table);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    // Row layout: number, name, seat, score, time used, sex, organisation, department, hand-in
    // time.
    EXPECT_THAT((*list)[0], ElementsAre("1", "张三", "12", "85.5", "00:30:34", "男", "第一中学", "教务处",
                                        "2024-06-01 10:30:34"));
    // A null score, sex, organisation, department and hand-in time each load as "".
    EXPECT_THAT((*list)[1], ElementsAre("2", "李四", "13", "", "00:12:00", "", "", "", ""));
}

TEST_F(ScoreListTest, ExamNameComesFromTheFirstExamineeRow) {
    // With no examinee, the result is an empty string, not an absent value.
    EXPECT_EQ(LoadExamName(), std::optional<std::string>(""));  // no examinee at all

    AddHandedIn({{"60", "00:10:00", "x"}, {"70", "00:20:00", "y"}});
    EXPECT_EQ(LoadExamName(), std::optional<std::string>(""));  // no name remembered

    RememberExamName("期末考试");
    EXPECT_EQ(LoadExamName(), std::optional<std::string>("期末考试"));

    // A remark in another row is no exam name.
    Execute("update examinee set 备注=null where 编号=1");
    Execute("update examinee set 备注='别的' where 编号=2");
    // A remark in row 2 does not count while row 1 has none.
    EXPECT_EQ(LoadExamName(), std::optional<std::string>(""));

    RememberExamName("期中考试");
    const auto data = LoadScoreWindowData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->examName, "期中考试");
    // The window data's list comes in table order.
    EXPECT_THAT(ColumnOf(data->list, scores::kScore), ElementsAre("60", "70"));
}

TEST_F(ScoreListTest, MissingDatabaseEndsTheLoadWithOneMessage) {
    // Without the database file the load yields no list.
    std::filesystem::remove(Dir() / "server.mdb");

    EXPECT_FALSE(LoadScoreList(ScoreOrder::Ranked));
    ASSERT_EQ(messages.Messages().size(), 1u);  // the access layer's, none of our own
    // The failed load does not create a new database file.
    EXPECT_FALSE(std::filesystem::exists(Dir() / "server.mdb"));
}

TEST_F(ScoreListTest, UnreadableTableEndsTheLoadWithAMessage) {
    // Dropping the table makes the read itself fail.
    Execute("drop table examinee");

    EXPECT_FALSE(LoadScoreWindowData());
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].caption, "提示");
    // Only the prefix of the message is fixed.
    EXPECT_THAT(messages.Messages()[0].text, ::testing::StartsWith("读取成绩数据失败："));
}

}  // namespace
}  // namespace vm::test

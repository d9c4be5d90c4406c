/*
 * Tests ClearScores against a fixture database with three examinees: two with stored hand-ins and
 * one without, plus an exam name remembered in row 1. Each test queues an answer for the message
 * fake, calls ClearScores, and checks three things: the returned ClearResult, the messages shown,
 * and the examinee table read back through TableRows. Yes nulls every result column, including the
 * remark that holds the exam name. No or a failed update leaves the table as it was. A table with
 * no stored result gets an Ok notice instead of the question.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/scores/ScoreClearing.h"
#include "server/scores/ScoreList.h"
#include "server/scores/tests/ScoreFixture.h"

namespace vm::test {
namespace {

using scores::ClearResult;
using scores::ClearScores;

// The question expected before any change; it is compared whole, so its wording must match
// exactly.
constexpr const char* kConfirm = "确认要删除考生的成绩吗?\n\n一旦删除将无法恢复！";

class ScoreClearingTest : public ScoresTest {
protected:
    // Rows 1 and 2 get seats 1 and 2 with hand-ins; the third examinee has no result at all.
    void SetUp() override {
        ScoresTest::SetUp();
        AddHandedIn({{"85", "00:30:00", "2024-06-01 10:30:00"}, {"92.5", "00:41:00", "2024-06-01 10:41:00"}});
        AddExaminee({"未交卷", "3", "女", "单位3", "部门3"});
        RememberExamName("期末考试");
    }

    // Exactly one message, the Yes/No question, must have been shown.
    void ExpectOneConfirmation() {
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, kConfirm);
        EXPECT_EQ(shown[0].caption, "提示");
        EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(shown[0].icon, MsgIcon::Question);
    }
};

TEST_F(ScoreClearingTest, YesNullsTheResultsOfEveryRowAndForgetsTheExamName) {
    const auto before = TableRows();
    messages.QueueAnswer(MsgAnswer::Yes);

    EXPECT_EQ(ClearScores(), ClearResult::Cleared);
    ExpectOneConfirmation();

    const auto after = TableRows();
    ASSERT_EQ(after.size(), 3u);
    // Columns: id 编号 姓名 姓别 单位 部门 座位号 得分 用时 状态 交卷时间 备注
    for (std::size_t r = 0; r < after.size(); ++r) {
        // Columns 0 to 6 (id to 座位号) identify the examinee and must survive the clearing.
        for (std::size_t c = 0; c < 7; ++c) EXPECT_EQ(after[r][c], before[r][c]) << r << "," << c;
        // Columns 7 to 11 (得分 to 备注) must all be null, so the exam name kept in 备注 goes too.
        for (std::size_t c = 7; c < 12; ++c) EXPECT_EQ(after[r][c], "<null>") << r << "," << c;
    }
    // The list is empty because no row keeps a time used after the clearing.
    EXPECT_TRUE(scores::LoadScoreList(scores::ScoreOrder::Table)->empty());
    // With the remark null, the exam name loads as an empty string rather than as no value.
    EXPECT_EQ(scores::LoadExamName(), std::optional<std::string>(""));

    // A second clearing finds nothing and asks nothing.
    messages.Clear();
    messages.QueueAnswer(MsgAnswer::Yes);
    EXPECT_EQ(ClearScores(), ClearResult::NothingToClear);
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "成绩数据已为空。");
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_EQ(shown[0].buttons, MsgButtons::Ok);
}

TEST_F(ScoreClearingTest, NoChangesNothing) {
    const auto before = TableRows();
    messages.QueueAnswer(MsgAnswer::No);

    EXPECT_EQ(ClearScores(), ClearResult::Declined);
    ExpectOneConfirmation();
    EXPECT_EQ(TableRows(), before);
}

TEST_F(ScoreClearingTest, NothingToClearWhenNoRowHasTimeScoreAndStatus) {
    // Time used without a status is no stored result.
    Execute("update examinee set 状态=null");
    const auto before = TableRows();
    messages.QueueAnswer(MsgAnswer::Yes);

    // The queued Yes is never used: the only message is the notice, and the rows stay unchanged.
    EXPECT_EQ(ClearScores(), ClearResult::NothingToClear);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "成绩数据已为空。");
    EXPECT_EQ(TableRows(), before);
}

TEST_F(ScoreClearingTest, FailedUpdateIsReportedAndKeepsTheResults) {
    // The trigger aborts every update of examinee, so the clearing fails after the Yes.
    Execute("create trigger keep before update on examinee begin select raise(abort, 'locked'); end");
    const auto before = TableRows();
    messages.QueueAnswer(MsgAnswer::Yes);

    EXPECT_EQ(ClearScores(), ClearResult::Failed);
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, kConfirm);
    // Only the start of the failure text is fixed.
    EXPECT_THAT(shown[1].text, ::testing::StartsWith("清空成绩失败，成绩数据没有改变。"));
    EXPECT_EQ(shown[1].caption, "提示");
    EXPECT_EQ(TableRows(), before);
}

}  // namespace
}  // namespace vm::test

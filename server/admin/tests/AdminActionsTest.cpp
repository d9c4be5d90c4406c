// Deleting the bank or the examinees, the check before score management, the
// workbook name rule and the count check, on a real server.mdb.
#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "server/admin/AdminActions.h"
#include "server/service/tests/BankFixture.h"

namespace vm {
namespace {

class AdminActionsTest : public test::BankFixture {
protected:
    // Asserts that exactly one message was shown, with this text and caption, then clears the
    // recorder so the next check starts from none.
    void ExpectOnly(const std::string& text, const std::string& caption) {
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].caption, caption);
        messages.Clear();
    }
    // A delete of the table fails as a locked or damaged file would make it fail.
    void MakeDeletesFail(const std::string& table) {
        // The trigger is named keep_<table> so the test can drop it by that name; raise(abort)
        // makes each delete on the table fail.
        Execute("create trigger keep_" + table + " before delete on " + table +
                " begin select raise(abort, 'disk I/O error'); end");
    }
};

TEST_F(AdminActionsTest, DeletingAsksFirstAndSaysWhenItFailed) {
    struct Case {
        const char* name;
        // Both delete functions take the database path and return a DeleteResult, so one case
        // table drives both.
        DeleteResult (*remove)(const std::string&);
        const char* table;
        const char* empty;
        const char* question;
        const char* failed;
    };
    const Case cases[] = {
        {"bank", &DeleteQuestionBank, kTableQuestion, "题库已为空",
         "您确定要删除系统保存的所有题库码?\r\n一旦删除将无法恢复!", "删除题库失败，题库没有改变。"},
        {"examinees", &DeleteAllExaminees, kTableExaminee, "考生库已为空",
         "您确定要删除系统保存的所有考生码?\r\n一旦删除将无法恢复!", "删除考生失败，考生库没有改变。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied at the start of each case; the examinee case therefore refills
        // the bank with its own three questions.
        Execute("delete from question");
        Execute("delete from examinee");
        // Empty: said so, nothing asked.
        EXPECT_EQ(c.remove(kServerDb), DeleteResult::AlreadyEmpty);
        ExpectOnly(c.empty, "提示");

        AddNumberedQuestions(kTypeSingle, 3, "单");
        AddExaminee("张三", "1");
        AddExaminee("李四", "2");
        const long before = CountRows(c.table);

        // The queued answer is taken by the next question box; No leaves the table as it was and
        // returns Declined.
        messages.QueueAnswer(MsgAnswer::No);
        EXPECT_EQ(c.remove(kServerDb), DeleteResult::Declined);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].text, c.question);
        EXPECT_EQ(messages.Messages()[0].caption, "提醒");
        EXPECT_EQ(messages.Messages()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(messages.Messages()[0].icon, MsgIcon::Question);
        messages.Clear();
        EXPECT_EQ(CountRows(c.table), before);

        // With deletes failing and Yes queued, two messages appear: first the question, then the
        // failure report, and the row count is unchanged.
        MakeDeletesFail(c.table);
        messages.QueueAnswer(MsgAnswer::Yes);
        EXPECT_EQ(c.remove(kServerDb), DeleteResult::Failed);
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].text.rfind(c.failed, 0), 0u) << shown[1].text;
        EXPECT_EQ(shown[1].caption, "提示");
        messages.Clear();
        EXPECT_EQ(CountRows(c.table), before);
        // Drops the trigger so the final Yes really deletes.
        Execute(std::string("drop trigger keep_") + c.table);

        messages.QueueAnswer(MsgAnswer::Yes);
        EXPECT_EQ(c.remove(kServerDb), DeleteResult::Deleted);
        EXPECT_EQ(CountRows(c.table), 0);
        messages.Clear();
    }
    // Deleting the examinees left the bank alone.
    EXPECT_EQ(CountRows(kTableQuestion), 3);
}

TEST_F(AdminActionsTest, DeletingTheExamineesForgetsTheExamName) {
    AddExaminee("张三", "1");
    // Gives the examinee an exam name in 备注 before the delete.
    Execute("update examinee set 编号=1, 备注='期末考试'");
    messages.QueueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(DeleteAllExaminees(), DeleteResult::Deleted);
    AddExaminee("王五", "3");
    // An examinee added after the delete has no 备注, so the old exam name does not carry over.
    EXPECT_EQ(QueryText("select count(*) from examinee where 备注 is not null"), "0");
}

// ExamineesForScores gives an optional: false with a message when no examinee exists, true
// silently when one does, and nullopt when the database file is gone.
TEST_F(AdminActionsTest, ScoreManagementNeedsExaminees) {
    EXPECT_EQ(ExamineesForScores(), false);
    ExpectOnly("数据库中没有考生！", "提示");
    AddExaminee("张三", "1");
    EXPECT_EQ(ExamineesForScores(), true);
    EXPECT_TRUE(messages.Messages().empty());
    std::filesystem::remove(kServerDb);
    EXPECT_EQ(ExamineesForScores(), std::nullopt);
    ASSERT_EQ(messages.Messages().size(), 1u);  // the access layer's, once
}

// Only an exact match of the last path component counts. Letter case, extension and full name must
// all match, and a matching directory earlier in the path is not enough.
TEST_F(AdminActionsTest, WorkbookNameMustBeExact) {
    EXPECT_TRUE(IsExpectedWorkbook("/home/a/questions.xls", "questions.xls"));
    EXPECT_TRUE(IsExpectedWorkbook("questions.xls", "questions.xls"));
    for (const char* other : {"/home/a/Questions.xls", "/home/a/questions.xlsx", "/questions.xls/x.xls",
                              "/home/a/examinee.xls", "/home/a/questions"})
        EXPECT_FALSE(IsExpectedWorkbook(other, "questions.xls")) << other;
}

TEST_F(AdminActionsTest, CountCheckKeepsOnlyWhatTheBankCanServe) {
    // The bank holds three true/false questions only, so that type can serve up to 3 and the other
    // types 0.
    AddNumberedQuestions(kTypeTrueFalse, 3, "判");
    struct Case {
        const char* type;
        const char* typed;
        const char* kept;
        const char* message;  // "" for none
    } cases[] = {
        {kTypeTrueFalse, "0", "", ""},
        {kTypeTrueFalse, "", "", ""},
        {kTypeTrueFalse, "3", "3", ""},
        {kTypeTrueFalse, "03", "03", ""},
        {kTypeTrueFalse, "5", "", "题库中“判断题”数目为3，输入无效！"},
        {kTypeMultiple, "1", "", "题库中“多选题”数目为0，输入无效！"},
        {kTypeSingle, "99999999999", "", "题库中“单选题”数目为0，输入无效！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Zero and empty both give empty text silently. A count within the bank is kept as typed,
        // so "03" stays "03". A count above the bank's number for that type gives empty text plus
        // a message naming the type and its count.
        EXPECT_EQ(CheckedCountText(c.type, c.typed), c.kept);
        // An empty message means none is expected; *c.message tests its first character.
        if (*c.message)
            ExpectOnly(c.message, "提示");
        else
            EXPECT_TRUE(messages.Messages().empty());
    }
}

}  // namespace
}  // namespace vm

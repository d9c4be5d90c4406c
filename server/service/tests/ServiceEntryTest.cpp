#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "common/protocol/Paper.h"
#include "common/text/WireCodec.h"
#include "server/service/PaperAssembly.h"
#include "server/service/ServiceEntry.h"
#include "server/service/tests/BankFixture.h"

namespace vm {
namespace {

class ServiceEntryTest : public test::BankFixture {
protected:
    static ExamSettings Settings(const std::string& single, const std::string& judge,
                                 const std::string& multi, const std::string& name,
                                 const std::string& minutes) {
        return ExamSettings{single, judge, multi, name, minutes, kPaperUnified};
    }

    void AddSmallBankAndExaminees() {
        AddNumberedQuestions(kTypeSingle, 4, "单");
        AddNumberedQuestions(kTypeTrueFalse, 3, "判");
        AddExaminee("张三", "1");
        AddExaminee("李四", "2");
    }

    std::string RememberedName() { return QueryText("select 备注 from examinee where 编号=1"); }

    void ExpectOnlyMessage(const std::string& text, const std::string& caption) {
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? "" : shown.back().text);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].caption, caption);
        messages.Clear();
    }
};

TEST_F(ServiceEntryTest, ChecksComeInOrderWithTheirMessages) {
    // Empty bank and no examinees: only the bank message.
    EXPECT_FALSE(CheckServiceEntry(Settings("1", "", "", "", "60")).ok);
    ExpectOnlyMessage("题库为空，不能进入考试服务！", "警告");

    // One unanswered question blocks, even of a type no count uses.
    AddNumberedQuestions(kTypeSingle, 4, "单");
    test::QuestionRow unanswered{kTypeMultiple, "无答案"};
    AddQuestions({unanswered});
    Execute("update question set 答案=null where 题干='无答案'");
    EXPECT_FALSE(CheckServiceEntry(Settings("1", "", "", "", "60")).ok);
    ExpectOnlyMessage("题库中有题目存在空答案，不能考试！", "警告");
    Execute("delete from question where 题干='无答案'");

    EXPECT_FALSE(CheckServiceEntry(Settings("1", "", "", "", "60")).ok);
    ExpectOnlyMessage("考生为空，不能进入考试服务！", "警告");

    AddExaminee("张三", "1");
    auto check = CheckServiceEntry(Settings("", "0", "", "期末\"考试'", "60"));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.focus, EntryFocus::SingleCount);
    ExpectOnlyMessage("考题总数目不能为0", "提示");
    EXPECT_EQ(RememberedName(), "期末\"考试'");  // stored before the failing check

    check = CheckServiceEntry(Settings("2", "", "", "", ""));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.focus, EntryFocus::TimeLimit);
    ExpectOnlyMessage("考试时限不能为0", "提示");
    EXPECT_EQ(RememberedName(), "");  // an empty name clears the remembered one

    check = CheckServiceEntry(Settings("2", "", "", "补考", "45"));
    EXPECT_TRUE(check.ok);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(RememberedName(), "补考");
}

// An exam name that cannot go into the login answer is refused with the
// reason: too long, or a character GB18030 cannot carry. U+E83B is one of the
// private-use characters that Debian 12's converter (GB18030-2022) no longer
// maps; fuzz_utf8_to_wire found them.
TEST_F(ServiceEntryTest, ExamNameThatCannotTravelIsRefusedWithItsReason) {
    AddSmallBankAndExaminees();
    ASSERT_FALSE(Utf8ToWire("\uE83B")) << "this converter still carries U+E83B";
    const struct {
        std::string name;
        const char* message;
    } cases[] = {
        {std::string(65535, 'x'), "考试名称过长，不能进入考试服务！"},
        {"期末\uE83B考试", "考试名称含有无法传送给考生的字符，不能进入考试服务！"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CheckServiceEntry(Settings("2", "", "", c.name, "60")).ok);
        ExpectOnlyMessage(c.message, "警告");
    }
}

TEST_F(ServiceEntryTest, CountCheckAgainstTheBank) {
    AddSmallBankAndExaminees();
    EXPECT_TRUE(CheckQuestionCount(kTypeTrueFalse, 0));
    EXPECT_TRUE(CheckQuestionCount(kTypeTrueFalse, 3));
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_FALSE(CheckQuestionCount(kTypeTrueFalse, 5));
    ExpectOnlyMessage("题库中“判断题”数目为3，输入无效！", "提示");
    EXPECT_FALSE(CheckQuestionCount(kTypeMultiple, 1));
    ExpectOnlyMessage("题库中“多选题”数目为0，输入无效！", "提示");
    EXPECT_FALSE(CheckQuestionCount(kTypeSingle, 5));
    ExpectOnlyMessage("题库中“单选题”数目为4，输入无效！", "提示");
    EXPECT_EQ(CountQuestionsOfType(kTypeSingle), 4);
    // The entry refuses a count the bank cannot fill as well.
    EXPECT_FALSE(CheckServiceEntry(Settings("5", "", "", "", "60")).ok);
    ExpectOnlyMessage("题库中“单选题”数目为4，输入无效！", "提示");
}

TEST_F(ServiceEntryTest, PapersThatCouldNotTravelAreRefused) {
    AddExaminee("张三", "1");
    // 150 questions of 521 wire bytes each and 150 of 51: the whole bank
    // exceeds 65,535 bytes, any 100 of them stay below.
    std::vector<test::QuestionRow> rows;
    for (int i = 0; i < 300; ++i) {
        std::string stem = i < 150 ? "长" : "短";
        stem += std::to_string(1000 + i);
        for (int k = 0; k < (i < 150 ? 245 : 10); ++k) stem += "题";
        rows.push_back({kTypeSingle, stem});
    }
    AddQuestions(rows);
    ASSERT_TRUE(PrepareInterim(kServerDb));

    // The longest paper is the sum of the longest records: the whole bank
    // drawn gives exactly that text.
    PaperAssembly all(kServerDb, {300, 0, 0}, PaperType::Unified);
    const auto longest = LongestPaperBytes(300, 0, 0);
    ASSERT_TRUE(longest);
    EXPECT_GT(*longest, 65535u);
    EXPECT_FALSE(all.Assemble().ok());
    EXPECT_EQ(*longest, 1u + 150 * 521 + 150 * 51);
    PaperAssembly small(kServerDb, {100, 0, 0}, PaperType::Unified);
    auto paper = small.Assemble();
    ASSERT_TRUE(paper.ok()) << paper.error();
    EXPECT_LE((*paper)->size() - 4, *LongestPaperBytes(100, 0, 0));

    auto check = CheckServiceEntry(Settings("250", "", "", "", "60"));
    EXPECT_FALSE(check.ok);
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("65535"), std::string::npos);
    EXPECT_EQ(shown[0].caption, "警告");
    messages.Clear();

    // A handful of the longest questions still fits.
    EXPECT_TRUE(CheckServiceEntry(Settings("100", "", "", "", "60")).ok);
    EXPECT_TRUE(messages.Messages().empty());

    // A text that cannot be staged (over 255 characters) or carried ("|").
    test::QuestionRow tooLong{kTypeTrueFalse, std::string(256, 'x')};
    AddQuestions({tooLong});
    EXPECT_FALSE(CheckServiceEntry(Settings("1", "1", "", "", "60")).ok);
    ExpectOnlyMessage("题目“xxxxxxxxxxxxxxxxxxxx…”的题干超过255个字，不能进入考试服务！", "警告");
    EXPECT_TRUE(CheckServiceEntry(Settings("1", "", "", "", "60")).ok);  // type not used
    Execute("delete from question where 题型=?", {std::string(kTypeTrueFalse)});
    test::QuestionRow pipe{kTypeTrueFalse, "甲|乙"};
    AddQuestions({pipe});
    EXPECT_FALSE(CheckServiceEntry(Settings("1", "1", "", "", "60")).ok);
    ExpectOnlyMessage("题目“甲|乙”的题干含有“|”、“{”或“}”，不能进入考试服务！", "警告");
}

}  // namespace
}  // namespace vm

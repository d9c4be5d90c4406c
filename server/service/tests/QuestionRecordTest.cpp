// A question's record of the paper and what keeps a question off a paper,
// as the paper assembly and the entry check both read them.
#include "server/service/QuestionRecord.h"

#include <gtest/gtest.h>

#include "common/db/ScopedConnection.h"
#include "common/db/Tables.h"
#include "common/text/WireCodec.h"
#include "server/service/tests/BankFixture.h"

namespace vm {
namespace {

class QuestionRecordTest : public test::BankFixture {
protected:
    // Leaves exactly one question in the bank and reads it back with kSqlSelectQuestions and
    // ReadQuestionRecord.
    QuestionRecord Read(const test::QuestionRow& row) {
        Execute("delete from question");
        AddQuestions({row});
        ScopedConnection db(kServerDb);
        auto rows = db.QueryRows(kSqlSelectQuestions, kServerDb);
        EXPECT_FALSE(rows->IsEOF());
        return ReadQuestionRecord(*rows);
    }
};

TEST_F(QuestionRecordTest, TheRecordIsThePaperTextOfTheQuestionOnTheWire) {
    test::QuestionRow row{kTypeSingle, "一加一等于几", "B", "1", "2", std::nullopt, std::nullopt, "1.5"};
    const QuestionRecord q = Read(row);
    // fields hold the eight paper values with nulls as empty strings; wire is the encoded braced
    // record.
    EXPECT_EQ(q.fields, (proto::PaperQuestion{kTypeSingle, "一加一等于几", "B", "1.5", "1", "2", "", ""}));
    EXPECT_TRUE(q.stageable);
    EXPECT_EQ(q.problem, "");
    ASSERT_TRUE(q.wire);
    EXPECT_EQ(q.wire, Utf8ToWire("{单选题|一加一等于几|B|1.5|1|2||}"));
}

TEST_F(QuestionRecordTest, ProblemsAreNamedByTheQuestionInTheirOrder) {
    const std::string tooLong(256, 'x');
    const std::string stem30 = std::string(30, 's');
    // A long stem is named by its first 20 characters and an ellipsis; short stems in the later
    // cases appear whole.
    const std::string named = "题目“" + std::string(20, 's') + "…”";
    // stageable: every field fits the 255-character staged columns. carried: a wire form exists.
    // problem: the first reason found, with staging checked before the paper text.
    struct Case {
        const char* what;
        test::QuestionRow row;
        bool stageable;
        bool carried;
        std::string problem;
    } cases[] = {
        {"255 characters fit", {kTypeSingle, std::string(255, '7')}, true, true, ""},
        {"an option too long", {kTypeSingle, stem30, "A", tooLong}, false, true,
         named + "的A超过255个字"},
        {"a separator", {kTypeSingle, "甲{乙"}, true, false, "题目“甲{乙”的题干含有“|”、“{”或“}”"},
        // Staging comes before the paper text, as in an assembly through interim.
        {"a separator and a text too long", {kTypeSingle, "甲|乙", "A", "甲", "乙", "丙", "丁", tooLong},
         false, false, "题目“甲|乙”的分值超过255个字"},
        {"a text the wire cannot carry", {kTypeSingle, "坏\xff"}, true, false,
         "题目“坏\xff”含有无法传送的文字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the bank, so no case sees another's row.
        const QuestionRecord q = Read(c.row);
        EXPECT_EQ(q.stageable, c.stageable);
        EXPECT_EQ(q.wire.has_value(), c.carried);
        EXPECT_EQ(q.problem, c.problem);
    }
}

}  // namespace
}  // namespace vm

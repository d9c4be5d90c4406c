// The two imports on a copy of the shipped server.mdb, with workbooks written
// by an independent writer.
#include <algorithm>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "server/admin/Imports.h"
#include "server/admin/tests/WorkbookWriter.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::WriteSheet1;
using test::WriteWorkbook;
using test::XRow;
using test::XSheet;

// Heading row the question import requires, exactly and in this order.
const XRow kQuestionHeader{"题型", "题干", "答案", "A", "B", "C", "D", "分值"};
// Heading row the examinee import requires; its 姓别 spelling is part of the template, and 性别 is
// refused.
const XRow kExamineeHeader{"姓名", "姓别", "单位", "部门", "座位号"};
// Read stores this text for a null column, so a null cell and an empty string compare differently.
constexpr const char* kNull = "<null>";

using Rows = std::vector<std::vector<std::string>>;

class ImportTest : public test::TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        // Each test starts from its own copy of the shipped databases, so rows written by one test
        // are not seen by another.
        CopyShippedDatabases();
    }

    // Rows of a table in key order, the given columns read as text (null as "<null>").
    static Rows Read(const std::string& table, const std::vector<std::string>& columns) {
        CADOConn db;
        db.OpenConnection(kServerDb);
        auto rs = db.QueryRows("select * from " + table + " order by id", kServerDb);
        // EXPECT rather than ASSERT because gtest's ASSERT needs a void function. On failure an
        // empty Rows comes back and the caller's comparison fails.
        EXPECT_TRUE(rs && rs->IsOpen());
        Rows rows;
        if (!rs || !rs->IsOpen()) return rows;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            std::vector<std::string> row;
            // Each listed column is read as text, with null mapped to kNull.
            for (const auto& c : columns) row.push_back(rs->IsNull(c) ? kNull : rs->GetCollect(c));
            rows.push_back(row);
        }
        db.CloseConnection();
        return rows;
    }
    static Rows Questions() {
        return Read(kTableQuestion, {"编号", "题型", "题干", "答案", "A", "B", "C", "D", "分值"});
    }
    static Rows Examinees() { return Read(kTableExaminee, {"编号", "姓名", "姓别", "单位", "部门", "座位号"}); }

    static void Execute(const std::string& sql, const std::vector<DbValue>& params = {}) {
        CADOConn db;
        db.OpenConnection(kServerDb);
        // ASSERT is allowed here since the function returns void. A failure prints the statement
        // and the connection's last error.
        ASSERT_TRUE(db.ExecuteStatement(sql, kServerDb, params)) << sql << ": " << db.LastError();
        db.CloseConnection();
    }

    // One question already in the bank, so "nothing written" can be seen.
    static void SeedOneQuestion() {
        // Only the listed columns are set, so C and D stay null.
        Execute("insert into question(编号,题型,题干,答案,A,B,分值) values(1,'判断题','旧题','A','正确','错误','2')");
    }

    // Checks the outcome's counts and its exact report text; for example, rows 4 and deleted 1
    // give "导入数据4条，已删除1条重复数据！" with caption "提示".
    static void ExpectReport(const ImportOutcome& o, int rows, int deleted) {
        EXPECT_TRUE(o.imported);
        EXPECT_EQ(o.rows, rows);
        EXPECT_EQ(o.deleted, deleted);
        EXPECT_EQ(o.message.text, "导入数据" + std::to_string(rows) + "条，已删除" +
                                      std::to_string(deleted) + "条重复数据！");
        EXPECT_EQ(o.message.caption, "提示");
    }

    // Failures default to the caption "Yirn提示"; only the examinee no-data case passes "提示".
    static void ExpectRefused(const ImportOutcome& o, const std::string& text,
                              const std::string& caption = "Yirn提示") {
        EXPECT_FALSE(o.imported);
        EXPECT_EQ(o.message.text, text);
        EXPECT_EQ(o.message.caption, caption);
    }
};

TEST_F(ImportTest, CompleteRowsAreAppendedAndIncompleteOnesSkippedUncounted) {
    // The rows without 分值, without B, and the empty row are incomplete. C and D may be empty, as
    // in the true/false row. Numeric cells come back as general-format text, e.g. 2.5 as "2.5".
    WriteSheet1("questions.xls",
                {kQuestionHeader,
                 {"单选题", "1+1=?", "B", 1, 2, 3, 4, 2.5},
                 {"判断题", "水是液体。", "A", "正确", "错误", nullptr, nullptr, 2},
                 {"单选题", "no points", "A", "x", "y", "z", "w", nullptr},
                 {"单选题", "no option B", "A", "x", nullptr, "z", "w", 2},
                 {},
                 {"多选题", "2+2=?", "AB", "4", "四", 5, "六", "3"}});
    const auto o = ImportQuestions("questions.xls");
    // rows counts only the three complete rows; skipped rows count neither as imported nor as
    // deleted.
    ExpectReport(o, 3, 0);
    // 编号 runs 1..3 in sheet order on the empty bank.
    EXPECT_EQ(Questions(), (Rows{
                               {"1", "单选题", "1+1=?", "B", "1", "2", "3", "4", "2.5"},
                               {"2", "判断题", "水是液体。", "A", "正确", "错误", kNull, kNull, "2"},
                               {"3", "多选题", "2+2=?", "AB", "4", "四", "5", "六", "3"},
                           }));
    // The outcome carries the report; ImportQuestions itself shows no message box.
    EXPECT_TRUE(messages.Messages().empty()) << "the import shows nothing itself";
}

TEST_F(ImportTest, SameWorkbookTwiceDeletesEveryRowAgainAndKeepsTheBank) {
    WriteSheet1("questions.xls", {kQuestionHeader,
                                  {"单选题", "a", "A", "1", "2", "3", "4", 2},
                                  {"判断题", "b", "B", "正确", "错误", nullptr, nullptr, 1},
                                  {"单选题", "a", "A", "1", "2", "3", "4", 2},  // duplicate within
                                  {"多选题", "c", "ACD", "1", "2", "3", "4", 4}});
    // 4 rows are read and 1 is deleted, the in-sheet duplicate of "a", leaving 3 in the bank.
    ExpectReport(ImportQuestions("questions.xls"), 4, 1);
    const Rows first = Questions();
    ASSERT_EQ(first.size(), 3u);
    // The second time all 4 rows match rows already stored, so all 4 are counted as deleted and
    // the bank is unchanged.
    ExpectReport(ImportQuestions("questions.xls"), 4, 4);
    EXPECT_EQ(Questions(), first);
}

TEST_F(ImportTest, TypelessBankRowsAreRemovedCountedAndNumbersCloseUp) {
    Execute("insert into question(编号,题型,题干,答案,A,B,分值) values(7,'单选题','old','A','1','2','2')");
    // Rows 8 and 30 have no 题型; rows 7 and 12 are ordinary.
    Execute("insert into question(编号,题干,答案,A,B,分值) values(8,'no type','A','1','2','2')");
    Execute("insert into question(编号,题型,题干,答案,A,B,分值) values(12,'判断题','old2','B','正确','错误','2')");
    Execute("insert into question(编号,题干) values(30,'no type either')");
    WriteSheet1("questions.xls", {kQuestionHeader, {"单选题", "new", "C", "1", "2", "3", "4", 2}});
    // deleted is 2: the two typeless bank rows are removed and counted with the duplicates, while
    // the one new row is appended.
    ExpectReport(ImportQuestions("questions.xls"), 1, 2);
    const Rows bank = Questions();
    ASSERT_EQ(bank.size(), 3u);
    EXPECT_EQ(bank[0][2], "old");
    EXPECT_EQ(bank[1][2], "old2");
    EXPECT_EQ(bank[2][2], "new");
    // The old numbers 7, 12 and the new row are renumbered 1..3, closing the gaps.
    for (std::size_t i = 0; i < bank.size(); ++i) EXPECT_EQ(bank[i][0], std::to_string(i + 1));
}

TEST_F(ImportTest, WrongHeadingsFailAndWriteNothing) {
    SeedOneQuestion();
    const Rows before = Questions();
    // A valid data row placed under each wrong heading.
    const XRow data{"单选题", "q", "A", "1", "2", "3", "4", 2};
    const struct {
        const char* what;
        std::vector<XRow> rows;
    } cases[] = {
        {"extra heading after 分值",
         {{"题型", "题干", "答案", "A", "B", "C", "D", "分值", "备注"}, data}},
        {"column missing", {{"题型", "题干", "答案", "A", "B", "C", "分值"}, data}},
        {"columns swapped", {{"题干", "题型", "答案", "A", "B", "C", "D", "分值"}, data}},
        {"lower-case a", {{"题型", "题干", "答案", "a", "B", "C", "D", "分值"}, data}},
        {"unheaded value beside the table",
         {kQuestionHeader, {"单选题", "q", "A", "1", "2", "3", "4", 2, "x"}}},
        {"empty sheet", {}},
    };
    for (const auto& c : cases) {
        // Each case rewrites the same file; the message and the bank's state must be the same
        // every time.
        WriteSheet1("questions.xls", c.rows);
        ExpectRefused(ImportQuestions("questions.xls"),
                      "Excel考题表没有按照模板要求输入，导入失败！");
        // The bank still holds only the seeded question.
        EXPECT_EQ(Questions(), before) << c.what;
    }
}

TEST_F(ImportTest, SheetWithoutCompleteRowsHasNoData) {
    SeedOneQuestion();
    const Rows before = Questions();
    // The only data row lacks B, so no complete row remains; with the default caption the question
    // import reports no data.
    WriteSheet1("questions.xls", {kQuestionHeader, {"单选题", "q", "A", "1", nullptr, "3", "4", 2}});
    ExpectRefused(ImportQuestions("questions.xls"), "导入表格无数据！");
    WriteSheet1("examinee.xls", {kExamineeHeader});
    // A heading-only examinee sheet gives the same text with caption "提示".
    ExpectRefused(ImportExaminees("examinee.xls"), "导入表格无数据！", "提示");
    EXPECT_EQ(Questions(), before);
    EXPECT_TRUE(Examinees().empty());
}

TEST_F(ImportTest, QuestionsThatCannotTravelInAPaperRefuseTheWorkbook) {
    SeedOneQuestion();
    const Rows before = Questions();
    // longest is 255 characters and fits; tooLong adds one more character, 256.
    const std::string longest(255, 'x');
    const std::string tooLong = std::string(255, 'x') + "题";
    const struct {
        XRow bad;
        const char* message;
    } cases[] = {
        {{"单选题", "a|b", "A", "1", "2", "3", "4", 2}, "Excel考题表第3行的“题干”含有字符“|”，不能组成试卷，导入失败！"},
        {{"单选题", "q", "A", "1", "2", "{3", "4", 2}, "Excel考题表第3行的“C”含有字符“{”，不能组成试卷，导入失败！"},
        {{"单选题", "q", "A}", "1", "2", "3", "4", 2}, "Excel考题表第3行的“答案”含有字符“}”，不能组成试卷，导入失败！"},
        {{"单选题|", "q", "A", "1", "2", "3", "4", 2}, "Excel考题表第3行的“题型”含有字符“|”，不能组成试卷，导入失败！"},
        {{"单选题", "q", "A", "1", "2", "3", "4", "2}"}, "Excel考题表第3行的“分值”含有字符“}”，不能组成试卷，导入失败！"},
        {{"单选题", tooLong, "A", "1", "2", "3", "4", 2}, "Excel考题表第3行的“题干”超过255个字符，导入失败！"},
        {{"单选题", "q", "A", "1", "2", "3", tooLong, 2}, "Excel考题表第3行的“D”超过255个字符，导入失败！"},
    };
    for (const auto& c : cases) {
        // The bad row is sheet row 3, after the heading and one good row. The message names that
        // row and the column heading, and neither good row is written.
        WriteSheet1("questions.xls", {kQuestionHeader,
                                      {"单选题", "good", "A", "1", "2", "3", "4", 2},
                                      c.bad,
                                      {"单选题", "good too", "A", "1", "2", "3", "4", 2}});
        ExpectRefused(ImportQuestions("questions.xls"), c.message);
        EXPECT_EQ(Questions(), before) << c.message;
    }
    // 255 characters fit, and a separator in an incomplete (skipped) row does not matter.
    WriteSheet1("questions.xls", {kQuestionHeader,
                                  {"单选题", longest, "A", "1", "2", "3", "4", 2},
                                  {"单选题", "a|b", "A", "1", nullptr, "3", "4", 2}});
    // Only the 255-character row is imported. The row with "|" lacks B, so it is skipped before
    // the separator check.
    ExpectReport(ImportQuestions("questions.xls"), 1, 0);
    // The stored stem keeps all 255 characters.
    EXPECT_EQ(Questions().back()[2], longest);
}

TEST_F(ImportTest, UnreadableWorkbooksEndWithAMessageAndWriteNothing) {
    SeedOneQuestion();
    const Rows before = Questions();
    // A text file with an .xls name.
    std::ofstream("text.xls") << "题型,题干,答案\n";
    // A valid workbook whose only sheet is named 题库, so no Sheet1 can be found.
    WriteWorkbook("nosheet.xls", {XSheet{"题库", {kQuestionHeader, {"单选题", "q", "A", "1", "2", "3", "4", 2}}}});
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"missing.xls", "无法读取Excel文件“missing.xls”：文件不存在或无法打开，导入失败！"},
        {"text.xls", "无法读取Excel文件“text.xls”：不是Excel 97-2003工作簿(.xls)或文件已损坏，导入失败！"},
        {"nosheet.xls", "无法读取Excel文件“nosheet.xls”：没有名为“Sheet1”的工作表，导入失败！"},
    };
    for (const auto& c : cases) {
        // Both imports give the same text: the file name as passed plus the reader's reason.
        ExpectRefused(ImportQuestions(c.file), c.message);
        ExpectRefused(ImportExaminees(c.file), c.message);
    }
    EXPECT_EQ(Questions(), before);
    EXPECT_TRUE(Examinees().empty());
}

TEST_F(ImportTest, DatabaseFailurePartWayLeavesTheBankAsItWas) {
    SeedOneQuestion();
    const Rows before = Questions();
    // The database refuses the third row of the sheet: the two before it must not stay.
    Execute("create trigger refuse_boom before insert on question when new.题干='boom' "
            "begin select raise(abort, 'refused by trigger'); end");
    // The third data row, "boom", fires the trigger after "a" and "b" were inserted.
    WriteSheet1("questions.xls", {kQuestionHeader,
                                  {"单选题", "a", "A", "1", "2", "3", "4", 2},
                                  {"单选题", "b", "A", "1", "2", "3", "4", 2},
                                  {"单选题", "boom", "A", "1", "2", "3", "4", 2}});
    const auto o = ImportQuestions("questions.xls");
    EXPECT_FALSE(o.imported);
    EXPECT_EQ(o.message.caption, "Yirn提示");
    // The failure text carries both the write-failure prefix and the database's own error text.
    EXPECT_NE(o.message.text.find("写入server.mdb失败"), std::string::npos) << o.message.text;
    EXPECT_NE(o.message.text.find("refused by trigger"), std::string::npos) << o.message.text;
    // "a" and "b" were not kept; the bank equals the seeded state.
    EXPECT_EQ(Questions(), before);
}

TEST_F(ImportTest, MissingDatabaseIsReportedOnceByTheAccessLayer) {
    // Removes this test's database copy.
    std::filesystem::remove("server.mdb");
    WriteSheet1("questions.xls", {kQuestionHeader, {"单选题", "q", "A", "1", "2", "3", "4", 2}});
    const auto o = ImportQuestions("questions.xls");
    EXPECT_FALSE(o.imported);
    // The outcome's text is empty because the access layer shows its own message, recorded once,
    // and the import does not create a new database file.
    EXPECT_TRUE(o.message.text.empty());
    EXPECT_EQ(messages.Messages().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("server.mdb"));
}

TEST_F(ImportTest, ProgressCountsTheAppendedRows) {
    WriteSheet1("questions.xls", {kQuestionHeader,
                                  {"单选题", "a", "A", "1", "2", "3", "4", 2},
                                  {"单选题", "skipped", "A", "1", "2", "3", "4", nullptr},
                                  {"单选题", "b", "A", "1", "2", "3", "4", 2},
                                  {"单选题", "c", "A", "1", "2", "3", "4", 2}});
    // Records each (done, total) call of the progress callback.
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    ImportQuestions("questions.xls", [&](std::size_t done, std::size_t total) {
        calls.emplace_back(done, total);
    });
    // total counts only the 3 complete rows. The first call reports 0 before any write, then one
    // call follows each appended row.
    EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST_F(ImportTest, ExamineesKeepTheFirstOfSameNameOrganisationAndDepartment) {
    WriteSheet1("examinee.xls", {kExamineeHeader,
                                 {"王伟", "男", "甲公司", "技术部", 12},
                                 {"李芳", "女", "甲公司", "市场部", "07"},
                                 {"王伟", "女", "甲公司", "技术部", 13},  // same person again
                                 {"李芳", "女", "甲公司", "财务部", 8},   // same name, other department
                                 {"赵洋", nullptr, "甲公司", "财务部", 9},
                                 {"周勇", "男", "甲公司", "财务部", 1.5}});
    // 赵洋 lacks 姓别 and is skipped uncounted, so 5 rows are counted. The second 王伟 matches name, 单位
    // and 部门 and is deleted, while 李芳 in another department stays.
    ExpectReport(ImportExaminees("examinee.xls"), 5, 1);
    // Seat numbers keep their text ("07"), and numeric cells use general format ("1.5").
    EXPECT_EQ(Examinees(), (Rows{
                               {"1", "王伟", "男", "甲公司", "技术部", "12"},
                               {"2", "李芳", "女", "甲公司", "市场部", "07"},
                               {"3", "李芳", "女", "甲公司", "财务部", "8"},
                               {"4", "周勇", "男", "甲公司", "财务部", "1.5"},
                           }));
    // A second import of the same list changes nothing but reports every row deleted.
    ExpectReport(ImportExaminees("examinee.xls"), 5, 5);
    EXPECT_EQ(Examinees().size(), 4u);
}

TEST_F(ImportTest, ExamineeHeadingMustBeExact) {
    const XRow row{"王伟", "男", "甲公司", "技术部", 1};
    // Cases: 性别 instead of 姓别, an extra heading, and a missing 座位号.
    for (const XRow& header : {XRow{"姓名", "性别", "单位", "部门", "座位号"},
                               XRow{"姓名", "姓别", "单位", "部门", "座位号", "备注"},
                               XRow{"姓名", "姓别", "单位", "部门"}}) {
        WriteSheet1("examinee.xls", {header, row});
        ExpectRefused(ImportExaminees("examinee.xls"), "Excel考生表没有按照模板要求输入，导入失败！");
    }
    // The question sheet is not an examinee sheet, and the other way round.
    WriteSheet1("questions.xls", {kQuestionHeader, {"单选题", "q", "A", "1", "2", "3", "4", 2}});
    // A sheet of the other kind is refused with the message of the import that was called.
    ExpectRefused(ImportExaminees("questions.xls"), "Excel考生表没有按照模板要求输入，导入失败！");
    WriteSheet1("examinee.xls", {kExamineeHeader, row});
    ExpectRefused(ImportQuestions("examinee.xls"), "Excel考题表没有按照模板要求输入，导入失败！");
    EXPECT_TRUE(Examinees().empty());
    EXPECT_TRUE(Questions().empty());
}

TEST_F(ImportTest, ShippedTemplatesAndDemoWorkbooksImport) {
    const auto shipped = test::BuildDir() / "shipped";
    const auto data = test::BuildDir() / "data";
    // The shipped templates hold 3 questions and 1 examinee.
    ExpectReport(ImportQuestions(shipped / "questions.xls"), 3, 0);
    ExpectReport(ImportExaminees(shipped / "examinee.xls"), 1, 0);
    // Clears both tables so the demo imports report no duplicates of the template rows.
    Execute("delete from question");
    Execute("delete from examinee");
    ExpectReport(ImportQuestions(data / "demo-questions.xls"), 60, 0);
    ExpectReport(ImportExaminees(data / "demo-examinees.xls"), 20, 0);
    const Rows bank = Questions();
    auto count = [&](const char* type) {
        return std::count_if(bank.begin(), bank.end(), [&](const auto& r) { return r[1] == type; });
    };
    EXPECT_EQ(count("单选题"), 30);
    EXPECT_EQ(count("判断题"), 15);
    EXPECT_EQ(count("多选题"), 15);
    const Rows people = Examinees();
    ASSERT_EQ(people.size(), 20u);
    // The demo examinees' seat numbers run 1..20 in order.
    for (std::size_t i = 0; i < people.size(); ++i) EXPECT_EQ(people[i][5], std::to_string(i + 1));
}

}  // namespace
}  // namespace vm

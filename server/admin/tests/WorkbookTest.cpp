// Reading worksheets of .xls workbooks written by an independent writer.
#include <fstream>

#include <gtest/gtest.h>

#include "server/admin/Workbook.h"
#include "server/admin/tests/WorkbookWriter.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::WriteSheet1;
using test::WriteWorkbook;
using test::XSheet;

TEST(GeneralNumberText, ShowsNumbersAsExcelsGeneralFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12, "12"},          {12.0, "12"},        {2.5, "2.5"},
        {-0.125, "-0.125"},  {0.1, "0.1"},        {0, "0"},
        {-7, "-7"},          {123456789012.0, "123456789012"},
        {0.1 + 0.2, "0.3"},  {1.0 / 3, "0.333333333333333"},
        {1e20, "1E+20"},     {1e-5, "1E-05"},     {2.5e-12, "2.5E-12"},
    };
    for (const auto& c : cases) EXPECT_EQ(GeneralNumberText(c.value), c.text) << c.value;
}

class WorkbookTest : public test::TestDir {};

TEST_F(WorkbookTest, ReadsHeaderAndRowsWithEmptyCellsAsNull) {
    WriteSheet1("a.xls", {
                             {"姓名", "姓别", "单位", "部门", "座位号"},
                             {"王伟", "男", "公司", "技术部", 12},
                             {"李芳", nullptr, "公司", "市场部", "07"},
                             {"分值", 2.5, -3, 0.1, 100000},
                         });
    SheetTable t;
    std::string reason;
    ASSERT_TRUE(ReadWorksheet("a.xls", "Sheet1", t, reason)) << reason;
    EXPECT_EQ(t.header, (std::vector<std::string>{"姓名", "姓别", "单位", "部门", "座位号"}));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0][4], "12");
    EXPECT_EQ(t.rows[1][1], std::nullopt);
    EXPECT_EQ(t.rows[1][4], "07");
    EXPECT_EQ(t.rows[2], (std::vector<SheetCell>{"分值", "2.5", "-3", "0.1", "100000"}));
}

TEST_F(WorkbookTest, EmptyHeadingCellsAreNamedByColumnNumber) {
    // A blank heading between two columns and a value beyond the last heading
    // both show up as columns, so a stray cell makes the heading text differ.
    WriteSheet1("a.xls", {{"A", nullptr, "C"}, {"1", "2", "3", nullptr, "stray"}});
    SheetTable t;
    std::string reason;
    ASSERT_TRUE(ReadWorksheet("a.xls", "Sheet1", t, reason)) << reason;
    EXPECT_EQ(t.header, (std::vector<std::string>{"A", "F2", "C", "F4", "F5"}));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][4], "stray");
}

TEST_F(WorkbookTest, FindsSheet1AmongOtherSheetsIgnoringLetterCase) {
    WriteWorkbook("a.xls", {XSheet{"Notes", {{"x"}}}, XSheet{"sheet1", {{"h"}, {"v"}}}});
    SheetTable t;
    std::string reason;
    ASSERT_TRUE(ReadWorksheet("a.xls", "Sheet1", t, reason)) << reason;
    EXPECT_EQ(t.header, std::vector<std::string>{"h"});
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0][0], "v");
}

TEST_F(WorkbookTest, EmptySheetHasNoColumns) {
    WriteWorkbook("a.xls", {XSheet{"Sheet1", {}}});
    SheetTable t;
    std::string reason;
    ASSERT_TRUE(ReadWorksheet("a.xls", "Sheet1", t, reason)) << reason;
    EXPECT_TRUE(t.header.empty());
    EXPECT_TRUE(t.rows.empty());
}

TEST_F(WorkbookTest, UnreadableWorkbooksGiveAReason) {
    WriteWorkbook("other.xls", {XSheet{"Data", {{"h"}, {"v"}}}});
    WriteSheet1("good.xls", {{"h"}, {"v"}});
    {
        std::ifstream in("good.xls", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream("damaged.xls", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    std::ofstream("text.xls") << "题型,题干\n单选题,x\n";
    // A directory entry whose name length (65535) runs far past the entry:
    // FreeXL reads that far beyond its buffer (found by fuzz_workbook_xls).
    std::filesystem::copy_file(
        test::SourceDir() / "server/admin/tests/data/directory-name-overrun.xls", "overrun.xls");
    std::filesystem::create_directory("folder.xls");

    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.xls", "文件不存在或无法打开"},
        {"folder.xls", "文件不存在或无法打开"},
        {"text.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
        {"damaged.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
        {"overrun.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
        {"other.xls", "没有名为“Sheet1”的工作表"},
    };
    for (const auto& c : cases) {
        SheetTable t;
        std::string reason;
        EXPECT_FALSE(ReadWorksheet(c.file, "Sheet1", t, reason)) << c.file;
        EXPECT_EQ(reason, c.reason) << c.file;
        EXPECT_TRUE(t.header.empty() && t.rows.empty()) << c.file;
    }
}

}  // namespace
}  // namespace vm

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

// The size a sheet declares (its DIMENSIONS record) may reach far beyond its
// values: the table still ends with the last value.
TEST_F(WorkbookTest, DeclaredSizeBeyondTheValuesIsNotRead) {
    WriteSheet1("a.xls", {{"h1", "h2"}, {"v1", "v2"}});
    std::string bytes;
    {
        std::ifstream in("a.xls", std::ios::binary);
        bytes.assign((std::istreambuf_iterator<char>(in)), {});
    }
    // DIMENSIONS: type 0x0200, 14 bytes: first row, row after the last (32
    // bit), first column, column after the last (16 bit), reserved.
    const std::string dimensions("\x00\x02\x0E\x00", 4);
    const auto at = bytes.find(dimensions);
    ASSERT_NE(at, std::string::npos);
    const unsigned char whole[] = {0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0, 0, 0x00, 0x01};
    bytes.replace(at + 4, sizeof whole, reinterpret_cast<const char*>(whole), sizeof whole);
    std::ofstream("whole.xls", std::ios::binary) << bytes;

    SheetTable t;
    std::string reason;
    ASSERT_TRUE(ReadWorksheet("whole.xls", "Sheet1", t, reason)) << reason;
    EXPECT_EQ(t.header, (std::vector<std::string>{"h1", "h2"}));
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0], (std::vector<SheetCell>{"v1", "v2"}));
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
    // A sheet that claims 1,048,580 rows, beyond the 65,536 of an .xls sheet.
    for (const char* name : {"directory-name-overrun.xls", "rows-beyond-xls-limit.xls"})
        std::filesystem::copy_file(test::SourceDir() / "server/admin/tests/data" / name, name);
    std::filesystem::create_directory("folder.xls");

    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.xls", "文件不存在或无法打开"},
        {"folder.xls", "文件不存在或无法打开"},
        {"text.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
        {"damaged.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
        {"directory-name-overrun.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
        {"rows-beyond-xls-limit.xls", "不是Excel 97-2003工作簿(.xls)或文件已损坏"},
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

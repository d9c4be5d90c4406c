/*
 * Tests ExportScores by writing real xlsx workbooks and reading each one back with a Python reader
 * script run through popen. The script prints tab-separated lines for merged ranges, cells and
 * column widths; ReadWorkbook collects these into a ReadBack. The tests check the merged title
 * row, the centred header row, the data rows stored as text in ranked or table order, and the
 * fitted column widths. They also check an empty list, failed writes, and an existing file being
 * replaced. DisplayWidth and FittedColumnWidth are tested on their own at the end.
 */
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/scores/DisplayWidth.h"
#include "server/scores/ScoreExport.h"
#include "server/scores/ScoreList.h"
#include "server/scores/tests/ScoreFixture.h"

namespace fs = std::filesystem;

namespace vm::test {
namespace {

using scores::ExportResult;
using scores::ExportScores;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// One reported cell; its value has already been unescaped.
struct Cell {
    std::string type;   // python type name of the value
    std::string align;  // horizontal alignment, "" for the default
    std::string value;
};

// A workbook as an independent reader (openpyxl) sees it.
struct ReadBack {
    // Merged ranges as written by the reader, such as "A1:I1".
    std::vector<std::string> merged;
    std::map<std::string, Cell> cells;  // by name, only cells with a value
    // Fitted widths keyed by column letter.
    std::map<std::string, double> widths;
    // Stays -1 when popen fails, so a test asserting 0 stops there.
    int exitCode = -1;
};

// Undoes the reader's escaping: a backslash followed by t or n becomes a tab or a newline, and a
// backslash followed by any other character gives that character. For example, the four characters
// a, \, t, b become "a", a tab, "b". A lone trailing backslash is kept as it is.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

ReadBack ReadWorkbook(const fs::path& file) {
    // Interpreter, script and workbook path are each wrapped in single quotes for the shell.
    const std::string command = std::string("'") + VELMORA_PYTHON + "' '" + READ_WORKBOOK_SCRIPT + "' '" +
                                file.string() + "'";
    ReadBack result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    std::string output;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose gives the wait status, which is 0 only for a normal exit with code 0.
    result.exitCode = pclose(pipe);
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        // Splits on tabs. "cell\tA1\tstr\tcenter\tx" gives five fields, and an empty align still
        // counts as a field between two tabs.
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            f.push_back(line.substr(start, tab - start));
        }
        // The text after the last tab, or the whole line if it has no tab, so f is never empty.
        f.push_back(line.substr(start));
        // Lines with an unexpected field count are skipped.
        if (f[0] == "merged" && f.size() == 2) result.merged.push_back(f[1]);
        if (f[0] == "cell" && f.size() == 5) result.cells[f[1]] = {f[2], f[3], Unescape(f[4])};
        if (f[0] == "width" && f.size() == 3) result.widths[f[1]] = std::stod(f[2]);
    }
    return result;
}

// The values of one workbook row, columns A to I ("" for an empty cell), and
// whether every value there is a text.
std::vector<std::string> RowValues(const ReadBack& book, int row, bool* allText = nullptr) {
    std::vector<std::string> values;
    for (char column : std::string("ABCDEFGHI")) {
        // The cell name is the letter followed by the row, e.g. 'C' and 3 give "C3".
        const auto it = book.cells.find(column + std::to_string(row));
        if (it == book.cells.end()) {
            // A missing cell gives "" and does not affect allText.
            values.emplace_back();
            continue;
        }
        values.push_back(it->second.value);
        // allText is only ever cleared here, so the caller must start it at true.
        if (allText && it->second.type != "str") *allText = false;
    }
    return values;
}

class ScoreExportTest : public ScoresTest {
protected:
    // Scores 100 for seat 7 and 85 for seat 12, so ranked order reverses table order.
    void SetUp() override {
        ScoresTest::SetUp();
        AddExaminee({"张三", "12", "男", "第一中学", "教务处"});
        AddExaminee({"李四", "7", "女", "第二中学", "后勤处"});
        StoreHandIn("12", {"85", "00:30:34", "2024-06-01 10:30:34"});
        StoreHandIn("7", {"100", "00:41:00", "2024-06-01 10:41:00"});
    }
};

TEST_F(ScoreExportTest, WorkbookHoldsTitleHeadersAndRankedRowsAsText) {
    RememberExamName("期末考试");
    const auto data = scores::LoadScoreWindowData();
    const auto ranked = scores::LoadScoreList(scores::ScoreOrder::Ranked);
    ASSERT_TRUE(data && ranked);

    const fs::path file = Dir() / "成绩.xlsx";
    ASSERT_EQ(ExportScores(*ranked, data->examName, file), ExportResult::Written);
    // A successful export shows no message.
    EXPECT_TRUE(messages.Messages().empty());

    const ReadBack book = ReadWorkbook(file);
    ASSERT_EQ(book.exitCode, 0);
    // The title is merged over the nine export columns A to I.
    EXPECT_THAT(book.merged, ElementsAre("A1:I1"));
    ASSERT_TRUE(book.cells.count("A1"));
    EXPECT_EQ(book.cells.at("A1").value, "期末考试");
    EXPECT_EQ(book.cells.at("A1").align, "center");

    bool allText = true;
    EXPECT_THAT(RowValues(book, 2, &allText),
                ElementsAre("序号", "姓名", "姓别", "单位", "部门", "座位号", "成绩", "用时", "交卷时间"));
    for (char column : std::string("ABCDEFGHI")) {
        EXPECT_EQ(book.cells.at(column + std::string("2")).align, "center") << column;
    }
    // Ranked: 100 before 85; sex, organisation, department in C, D, E.
    EXPECT_THAT(RowValues(book, 3, &allText),
                ElementsAre("1", "李四", "女", "第二中学", "后勤处", "7", "100", "00:41:00", "2024-06-01 10:41:00"));
    EXPECT_THAT(RowValues(book, 4, &allText),
                ElementsAre("2", "张三", "男", "第一中学", "教务处", "12", "85", "00:30:34", "2024-06-01 10:30:34"));
    // Number, seat and score must be stored as text too, not as numbers.
    EXPECT_TRUE(allText) << "every value is put in as text";
    // Only two data rows: nothing follows row 4.
    EXPECT_EQ(book.cells.count("A5"), 0u);
    EXPECT_EQ(book.cells.at("A3").align, "");

    // Columns fitted: the hand-in time is the widest, the number the narrowest.
    ASSERT_EQ(book.widths.size(), 9u);
    EXPECT_GT(book.widths.at("I"), book.widths.at("D"));
    EXPECT_GT(book.widths.at("D"), book.widths.at("A"));
    // The hand-in time "2024-06-01 10:41:00" is 19 characters wide, so the fitted width is at
    // least that.
    EXPECT_GE(book.widths.at("I"), 19.0);
}

TEST_F(ScoreExportTest, EmptyExamNameGivesAnEmptyTitleCell) {
    const auto data = scores::LoadScoreWindowData();
    ASSERT_TRUE(data);
    // No exam name was remembered, so the title text is empty.
    ASSERT_EQ(data->examName, "");

    const fs::path file = Dir() / "out.xlsx";
    ASSERT_EQ(ExportScores(data->list, data->examName, file), ExportResult::Written);

    const ReadBack book = ReadWorkbook(file);
    ASSERT_EQ(book.exitCode, 0);
    EXPECT_THAT(book.merged, ElementsAre("A1:I1"));
    // An empty title cell has no value, so the reader lists no A1 even though the merge is kept.
    EXPECT_EQ(book.cells.count("A1"), 0u);
    // Table order: 张三 first.
    EXPECT_EQ(RowValues(book, 3)[1], "张三");
    EXPECT_EQ(RowValues(book, 4)[1], "李四");
}

TEST_F(ScoreExportTest, EmptyListWritesNothing) {
    const fs::path file = Dir() / "out.xlsx";
    // An empty list gives EmptyList and a notice, and no file is created.
    EXPECT_EQ(ExportScores({}, "期末考试", file), ExportResult::EmptyList);

    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "成绩列表为空，无数据导出!");
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ScoreExportTest, FailureToWriteIsReportedAndLeavesNothingBehind) {
    const auto list = scores::LoadScoreList(scores::ScoreOrder::Table);
    ASSERT_TRUE(list);
    // A directory at the target path makes the write fail.
    fs::create_directory(Dir() / "taken.xlsx");

    // One path whose parent folder is missing, and one that is a directory.
    for (const fs::path& path : {Dir() / "missing" / "out.xlsx", Dir() / "taken.xlsx"}) {
        messages.Clear();
        EXPECT_EQ(ExportScores(*list, "", path), ExportResult::WriteFailed) << path;
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0].text, StartsWith("导出文件写入失败：" + path.string()));
        EXPECT_EQ(shown[0].caption, "提示");
    }
    // The failed export leaves the directory in its way untouched.
    EXPECT_TRUE(fs::is_directory(Dir() / "taken.xlsx"));
    // No half-written or temporary file is left.
    for (const auto& entry : fs::directory_iterator(Dir())) {
        const std::string name = entry.path().filename().string();
        // Only the shipped files and the directory may remain; any other file fails the check.
        EXPECT_TRUE(name == "server.mdb" || name == "client.mdb" || name == "config" || name == "taken.xlsx" ||
                    name.starts_with("server.mdb-"))
            << name;
    }
}

TEST_F(ScoreExportTest, ExistingFileIsReplacedByTheNewWorkbook) {
    const auto list = scores::LoadScoreList(scores::ScoreOrder::Table);
    ASSERT_TRUE(list);
    const fs::path file = Dir() / "out.xlsx";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fputs("old", f); std::fclose(f); }

    // The old text file is replaced by the new workbook, which the reader then parses with exit
    // code 0.
    ASSERT_EQ(ExportScores(*list, "新", file), ExportResult::Written);
    const ReadBack book = ReadWorkbook(file);
    ASSERT_EQ(book.exitCode, 0);
    EXPECT_EQ(book.cells.at("A1").value, "新");
}

// Wide characters count 2 and others 1; invalid bytes count 1 each. For example, "A张b" is 1 + 2 +
// 1 = 4.
TEST(DisplayWidth, WideCharactersCountTwice) {
    struct Case {
        std::string text;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"00:30:34", 8},
        {"张三", 4},
        {"A张b", 4},
        {"ｆｕｌｌ", 8},            // full-width Latin
        {"かな한글", 8},            // kana, Hangul
        {"é", 1},                   // two-byte Latin
        {"\xF0\xA0\x80\x80", 2},    // CJK extension B
        {"\xFF" "a", 2},            // a stray byte counts one
        {"\xE4\xB8", 2},            // a cut sequence counts a byte each
    };
    for (const Case& c : cases) EXPECT_EQ(scores::DisplayWidth(c.text), c.width) << c.text;
}

TEST(FittedColumnWidth, FollowsTheWidestTextOfTheColumn) {
    // Two rows of empty cells, with only the organisation set.
    scores::ScoreList list(2);
    list[0][scores::kOrganisation] = "中华人民共和国教育部";  // 20 columns
    list[1][scores::kOrganisation] = "short";
    // Column D holds the organisation; its header 单位 is 4 wide.
    EXPECT_DOUBLE_EQ(scores::FittedColumnWidth(list, 3), 22.0);
    // Column A: only the header 序号.
    EXPECT_DOUBLE_EQ(scores::FittedColumnWidth(list, 0), 6.0);
}

}  // namespace
}  // namespace vm::test

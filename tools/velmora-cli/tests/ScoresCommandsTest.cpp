// velmora-cli scores, export-scores and clear-scores, run as a person would
// run them, in a folder with a server.mdb.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/scores/tests/ScoreFixture.h"

namespace fs = std::filesystem;

namespace vm::test {
namespace {

using ::testing::HasSubstr;

// exitCode stays -1 when popen fails or the process did not exit normally.
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ScoresCommandsTest : public ScoresTest {
protected:
    // Two examinees with stored hand-ins and an exam name: in table order 张三 (85) comes first, and
    // ranked, 李四 (100) does.
    void SetUp() override {
        ScoresTest::SetUp();
        AddExaminee({"张三", "12", "男", "第一中学", "教务处"});
        AddExaminee({"李四", "7", "女", "第二中学", "后勤处"});
        StoreHandIn("12", {"85", "00:30:34", "2024-06-01 10:30:34"});
        StoreHandIn("7", {"100", "00:41:00", "2024-06-01 10:41:00"});
        RememberExamName("期末考试");
    }

    // Runs velmora-cli with stdin not a terminal (so no question is ever
    // answered Yes by itself).
    CliRun Cli(const std::string& arguments) {
        const fs::path cli = BuildDir() / "bin" / "velmora-cli";
        // stderr goes to a file in the working folder, while stdout is read through the pipe.
        const std::string command = "'" + cli.string() + "' " + arguments + " 2>stderr.txt </dev/null";
        CliRun run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
        const int status = pclose(pipe);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream err("stderr.txt");
        std::stringstream s;
        s << err.rdbuf();
        run.err = s.str();
        return run;
    }
};

TEST_F(ScoresCommandsTest, ScoresPrintsTheListAsTabSeparatedText) {
    // The header holds the column titles, and each row starts with its number.
    const std::string header = "序号\t姓名\t座位号\t成绩\t用时\t姓别\t单位\t部门\t交卷时间\n";
    const CliRun table = Cli("scores");
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out, header +
                             "1\t张三\t12\t85\t00:30:34\t男\t第一中学\t教务处\t2024-06-01 10:30:34\n"
                             "2\t李四\t7\t100\t00:41:00\t女\t第二中学\t后勤处\t2024-06-01 10:41:00\n");

    // Ranked, the 100 comes before the 85 and the row numbers are assigned afresh.
    const CliRun ranked = Cli("scores --ranked");
    EXPECT_EQ(ranked.exitCode, 0) << ranked.err;
    EXPECT_EQ(ranked.out, header +
                              "1\t李四\t7\t100\t00:41:00\t女\t第二中学\t后勤处\t2024-06-01 10:41:00\n"
                              "2\t张三\t12\t85\t00:30:34\t男\t第一中学\t教务处\t2024-06-01 10:30:34\n");
}

TEST_F(ScoresCommandsTest, ExportScoresWritesTheWorkbook) {
    const CliRun run = Cli("export-scores out.xlsx --ranked");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(Dir() / "out.xlsx"));

    // A folder that does not exist makes the write fail with exit 1 and a notice naming the path.
    const CliRun bad = Cli("export-scores missing/out.xlsx");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_THAT(bad.err, HasSubstr("提示: 导出文件写入失败：missing/out.xlsx"));
}

TEST_F(ScoresCommandsTest, ClearScoresAsksAndOnlyYesClears) {
    // Without --yes, and with stdin not a terminal, the question appears on stderr but is not
    // answered Yes, so the command exits 1 and the scores remain.
    const CliRun declined = Cli("clear-scores");
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_THAT(declined.err, HasSubstr("确认要删除考生的成绩吗?"));
    EXPECT_EQ(Cli("scores").out.find("张三") != std::string::npos, true);

    const CliRun cleared = Cli("clear-scores --yes");
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err;
    // After clearing, scores prints only the header.
    EXPECT_EQ(Cli("scores").out, "序号\t姓名\t座位号\t成绩\t用时\t姓别\t单位\t部门\t交卷时间\n");

    // A second clear finds nothing to clear; it still exits 0, with a notice.
    const CliRun again = Cli("clear-scores --yes");
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_THAT(again.err, HasSubstr("提示: 成绩数据已为空。"));

    // Exporting an empty list is refused with exit 1.
    const CliRun empty = Cli("export-scores out.xlsx");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_THAT(empty.err, HasSubstr("提示: 成绩列表为空，无数据导出!"));
}

TEST_F(ScoresCommandsTest, MissingDatabaseFailsWithTheAccessLayersMessage) {
    fs::remove(Dir() / "server.mdb");
    // Each command fails with exit 1, says why on stderr and writes nothing on stdout, and none of
    // them creates server.mdb or the workbook.
    for (const char* command : {"scores", "export-scores out.xlsx", "clear-scores --yes"}) {
        const CliRun run = Cli(command);
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_FALSE(run.err.empty()) << command;
        EXPECT_TRUE(run.out.empty()) << command;
    }
    EXPECT_FALSE(fs::exists(Dir() / "server.mdb"));
    EXPECT_FALSE(fs::exists(Dir() / "out.xlsx"));
}

}  // namespace
}  // namespace vm::test

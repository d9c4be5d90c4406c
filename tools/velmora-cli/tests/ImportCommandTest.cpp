// velmora-cli import-questions / import-examinees as the administrator runs
// them: the report on stdout, a failure on stderr with exit code 2.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestDir.h"

namespace vm {
namespace {

class ImportCommandTest : public test::TestDir {
protected:
    struct Run {
        int exitCode = -1;
        std::string out, err;
    };

    static std::string Slurp(const char* file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the built velmora-cli through the shell, with stdout and stderr redirected to files in
    // the working folder; exitCode stays -1 when the process did not exit normally.
    static Run Cli(const std::string& args) {
        const auto cli = test::BuildDir() / "bin" / "velmora-cli";
        // Single quotes keep a build path that contains spaces as one word.
        const std::string command = "'" + cli.string() + "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        Run run;
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.out = Slurp("out.txt");
        run.err = Slurp("err.txt");
        return run;
    }

    static std::string Data(const char* name) {
        return "'" + (test::BuildDir() / "data" / name).string() + "'";
    }
};

TEST_F(ImportCommandTest, ReportGoesToStdoutAndFailuresToStderrWithCode2) {
    // Gives the folder a server.mdb; the test below leaves it out.
    CopyShippedDatabases();
    Run run = Cli("import-questions " + Data("demo-questions.xls"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "导入数据60条，已删除0条重复数据！\n");
    EXPECT_EQ(run.err, "");

    run = Cli("import-examinees " + Data("demo-examinees.xls"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "导入数据20条，已删除0条重复数据！\n");

    // Importing the same 60 questions again reports all of them as duplicates removed.
    run = Cli("import-questions " + Data("demo-questions.xls"));
    EXPECT_EQ(run.out, "导入数据60条，已删除60条重复数据！\n");

    // The examinee workbook does not match the question template: exit 2, nothing on stdout, and
    // the template message on stderr.
    run = Cli("import-questions " + Data("demo-examinees.xls"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("Excel考题表没有按照模板要求输入，导入失败！"), std::string::npos)
        << run.err;

    // A workbook that does not exist fails the same way.
    run = Cli("import-examinees missing.xls");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("文件不存在或无法打开"), std::string::npos) << run.err;
}

TEST_F(ImportCommandTest, MissingDatabaseFailsWithCode2) {
    const Run run = Cli("import-examinees " + Data("demo-examinees.xls"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("server.mdb"), std::string::npos) << run.err;
    // A failed import must not leave a new server.mdb behind.
    EXPECT_FALSE(std::filesystem::exists("server.mdb"));
}

}  // namespace
}  // namespace vm

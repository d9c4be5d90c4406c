// velmora-cli serve as a separate process: its output lines, its refusals and
// its orderly end on SIGTERM.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "server/service/tests/BankFixture.h"
#include "server/service/tests/TestClient.h"
#include "tests/support/ChildProcess.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::OutputLines;
using test::ReadFile;

class ServeCommandTest : public test::BankFixture {
protected:
    // Seeds 30 single-choice, 15 true/false and 15 multiple-choice questions plus two examinees,
    // so the 10/5/5 requests below fit and asking for 16 true/false exceeds the bank by one.
    void AddDemo() {
        AddNumberedQuestions(kTypeSingle, 30, "单");
        AddNumberedQuestions(kTypeTrueFalse, 15, "判");
        AddNumberedQuestions(kTypeMultiple, 15, "多");
        AddExaminee("张三", "1");
        AddExaminee("李四", "2");
    }
};

TEST_F(ServeCommandTest, ServesPrintsStatusLinesAndStopsOnSigterm) {
    AddDemo();
    ChildProcess cli("velmora-cli",
                     {"serve", "--single", "10", "--judge", "5", "--multi", "5", "--minutes", "60",
                      "--paper-type", "AB卷", "--name", "期末考试", "--port", "0"},
                     "cli.out");
    ASSERT_TRUE(cli.Started());
    OutputLines lines("cli.out");
    auto line = lines.Next();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->rfind("listening on ", 0), 0u) << *line;
    // The prefix "listening on " is 13 characters, so the rest is the port the server bound when
    // asked for port 0.
    const int port = std::stoi(line->substr(13));
    ASSERT_GT(port, 0);
    // By the time the listening line appears, the --name value is already stored as examinee 1's
    // 备注.
    EXPECT_EQ(QueryText("select 备注 from examinee where 编号=1"), "期末考试");

    {
        test::TestClient client(static_cast<std::uint16_t>(port));
        auto answer = client.Login("2", "李四");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->timeLimit, "60");
        // Each state change prints one tab-separated line; state, score and duration stay empty
        // until they are known.
        EXPECT_EQ(lines.Next(), "2\t2\t李四\t\t\t");
        ASSERT_TRUE(client.Confirm());
        EXPECT_EQ(lines.Next(), "2\t2\t李四\t已登录\t\t");
        ASSERT_TRUE(client.Start());
        EXPECT_EQ(lines.Next(), "2\t2\t李四\t答题中\t\t");
        ASSERT_TRUE(client.HandIn("2", "92.5", "1834", "2020-08-02 10:31:07"));
        // The hand-in's 1834 seconds print as 00:30:34 (30 × 60 + 34).
        EXPECT_EQ(lines.Next(), "2\t2\t李四\t已考试\t92.5\t00:30:34");
        // Connected while the service stops.
        cli.Signal(SIGTERM);
        // SIGTERM must end the process with exit code 0 within a minute and close the still-open
        // client connection.
        EXPECT_EQ(cli.WaitFor(1min), 0);
        EXPECT_TRUE(client.WaitClosed());
    }
    // After shutdown no table named interim is left, but the handed-in score persists.
    EXPECT_EQ(QueryText("select count(*) from sqlite_master where name='interim'"), "0");
    EXPECT_EQ(QueryText("select 得分 from examinee where 座位号='2'"), "92.5");
}

TEST_F(ServeCommandTest, RefusalsGoToStderrWithExitCodeTwo) {
    // Runs serve to completion and returns its exit code; each run rewrites cli.out, with stderr
    // read from cli.out.err.
    auto serve = [](std::vector<std::string> args) {
        ChildProcess cli("velmora-cli", args, "cli.out");
        EXPECT_TRUE(cli.Started());
        return cli.WaitFor(1min);
    };
    {
        // Before AddDemo the bank is empty, so even one single-choice question is refused, citing
        // the count 0.
        EXPECT_EQ(serve({"serve", "--single", "1", "--judge", "0", "--multi", "0", "--minutes",
                         "60", "--paper-type", "统一卷", "--port", "0"}),
                  2);
        EXPECT_NE(ReadFile("cli.out.err").find("题库中“单选题”数目为0，输入无效！"), std::string::npos);
    }
    AddDemo();
    {
        EXPECT_EQ(serve({"serve", "--single", "10", "--judge", "16", "--multi", "5", "--minutes",
                         "60", "--paper-type", "统一卷", "--port", "0"}),
                  2);
        EXPECT_NE(ReadFile("cli.out.err").find("题库中“判断题”数目为15，输入无效！"),
                  std::string::npos);
    }
    {
        // Valid question counts still fail when the time limit is 0.
        EXPECT_EQ(serve({"serve", "--single", "10", "--judge", "5", "--multi", "5", "--minutes",
                         "0", "--paper-type", "随机卷", "--port", "0"}),
                  2);
        EXPECT_NE(ReadFile("cli.out.err").find("考试时限不能为0"), std::string::npos);
    }
}

}  // namespace
}  // namespace vm

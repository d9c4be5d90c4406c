// velmora-cli serve as a separate process: its output lines, its refusals and
// its orderly end on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "server/service/tests/BankFixture.h"
#include "server/service/tests/TestClient.h"

extern char** environ;

namespace vm {
namespace {

using namespace std::chrono_literals;

// A running velmora-cli with its standard output and error read line by line.
class CliProcess {
public:
    explicit CliProcess(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        const std::string program = (test::BuildDir() / "bin" / "velmora-cli").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~CliProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    // The next line of standard output, without its line break.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = outBuffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = outBuffer_.substr(0, nl);
                outBuffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            outBuffer_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Waits for the end; returns the exit code (-1 when killed by a signal).
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Stderr() {
        std::string text;
        char buffer[1024];
        ssize_t n;
        while ((n = read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    void Signal(int sig) { kill(pid_, sig); }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string outBuffer_;
};

class ServeCommandTest : public test::BankFixture {
protected:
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
    CliProcess cli({"serve", "--single", "10", "--judge", "5", "--multi", "5", "--minutes", "60",
                    "--paper-type", "AB卷", "--name", "期末考试", "--port", "0"});
    ASSERT_TRUE(cli.Started());
    auto line = cli.ReadLine();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->rfind("listening on ", 0), 0u) << *line;
    const int port = std::stoi(line->substr(13));
    ASSERT_GT(port, 0);
    EXPECT_EQ(QueryText("select 备注 from examinee where 编号=1"), "期末考试");

    {
        test::TestClient client(static_cast<std::uint16_t>(port));
        auto answer = client.Login("2", "李四");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->timeLimit, "60");
        EXPECT_EQ(cli.ReadLine(), "2\t2\t李四\t\t\t");
        ASSERT_TRUE(client.Confirm());
        EXPECT_EQ(cli.ReadLine(), "2\t2\t李四\t已登录\t\t");
        ASSERT_TRUE(client.Start());
        EXPECT_EQ(cli.ReadLine(), "2\t2\t李四\t答题中\t\t");
        ASSERT_TRUE(client.HandIn("2", "92.5", "1834", "2020-08-02 10:31:07"));
        EXPECT_EQ(cli.ReadLine(), "2\t2\t李四\t已考试\t92.5\t00:30:34");
        // Connected while the service stops.
        cli.Signal(SIGTERM);
        EXPECT_EQ(cli.Wait(), 0);
        EXPECT_TRUE(client.WaitClosed());
    }
    EXPECT_EQ(QueryText("select count(*) from sqlite_master where name='interim'"), "0");
    EXPECT_EQ(QueryText("select 得分 from examinee where 座位号='2'"), "92.5");
}

TEST_F(ServeCommandTest, RefusalsGoToStderrWithExitCodeTwo) {
    {
        CliProcess cli({"serve", "--single", "1", "--judge", "0", "--multi", "0", "--minutes", "60",
                        "--paper-type", "统一卷", "--port", "0"});
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_NE(cli.Stderr().find("题库中“单选题”数目为0，输入无效！"), std::string::npos);
    }
    AddDemo();
    {
        CliProcess cli({"serve", "--single", "10", "--judge", "16", "--multi", "5", "--minutes",
                        "60", "--paper-type", "统一卷", "--port", "0"});
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_NE(cli.Stderr().find("题库中“判断题”数目为15，输入无效！"), std::string::npos);
    }
    {
        CliProcess cli({"serve", "--single", "10", "--judge", "5", "--multi", "5", "--minutes", "0",
                        "--paper-type", "随机卷", "--port", "0"});
        EXPECT_EQ(cli.Wait(), 2);
        EXPECT_NE(cli.Stderr().find("考试时限不能为0"), std::string::npos);
    }
}

}  // namespace
}  // namespace vm

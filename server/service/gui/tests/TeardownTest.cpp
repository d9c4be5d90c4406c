// Closing the exam service window while its worker threads are still busy
// posting status changes: every thread ends, nothing waits for the window,
// and no posted change reaches a window that is gone. Also run under
// ThreadSanitizer.
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <QApplication>

#include <gtest/gtest.h>

#include "server/service/gui/tests/WindowFixture.h"

namespace vm {
namespace {

using namespace std::chrono_literals;

std::string ReadFirstLine(const std::string& path) {
    std::string line;
    if (FILE* f = fopen(path.c_str(), "r")) {
        char buffer[64] = {};
        if (fgets(buffer, sizeof buffer, f)) line = buffer;
        fclose(f);
    }
    return line;
}

// Threads of this process that carry its own name: the service's workers
// (and the test's own), not the toolkit's named helper threads.
int OwnThreadCount() {
    const std::string own = ReadFirstLine("/proc/self/comm");
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            if (ReadFirstLine(std::string("/proc/self/task/") + entry->d_name + "/comm") == own) ++count;
        }
        closedir(dir);
    }
    return count;
}

class TeardownTest : public test::WindowFixture {};

TEST_F(TeardownTest, ClosingWhileExamineesLogInStopsEveryThreadCleanly) {
    constexpr int kExaminees = 60;
    for (int i = 1; i <= kExaminees; ++i) AddExaminee("考生" + std::to_string(i), std::to_string(i));
    OpenWindow(Settings("随机卷"));  // random papers: the workers have real work per login
    const int threadsBefore = OwnThreadCount();
    StartService();
    EXPECT_GT(OwnThreadCount(), threadsBefore);  // the workers run
    const std::uint16_t port = window->Service().Port();

    // Examinees keep logging in, in rounds, until the test says stop.
    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, cutOff{0};
    std::thread players([&] {
        while (!stop) {
            std::vector<std::unique_ptr<test::Examinee>> room;
            for (int i = 1; i <= kExaminees && !stop; ++i) {
                auto e = std::make_unique<test::Examinee>();
                if (!e->Connect(port)) continue;  // the service is gone
                auto answer = e->Login(std::to_string(i), "考生" + std::to_string(i));
                if (answer && !answer->refused && e->Confirm() && e->Start()) {
                    ++served;
                } else {
                    ++cutOff;
                }
                room.push_back(std::move(e));
            }
            // Leaving the room: every answering connection is lost ("已断线").
        }
    });
    // Close while status changes are still coming in.
    ASSERT_TRUE(WaitFor([&] { return served.load() >= kExaminees / 2; }, 30s));
    window->Service().ResetStatus("1");  // the window's thread posts too
    window->done(QDialog::Rejected);
    EXPECT_FALSE(window->Service().IsRunning());
    window.reset();
    // Posted wake-ups of the window that is gone are dropped, not delivered.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
    stop = true;
    players.join();
    EXPECT_EQ(OwnThreadCount(), threadsBefore);
    EXPECT_GE(served.load(), kExaminees / 2);
}

}  // namespace
}  // namespace vm

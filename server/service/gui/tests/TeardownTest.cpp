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

#include "common/db/Tables.h"
#include "server/service/gui/ExamineeListModel.h"
#include "server/service/gui/tests/WindowFixture.h"

#if defined(__SANITIZE_THREAD__)
// Qt is not built with ThreadSanitizer: its own locking is invisible to it, so
// memory that Qt allocates on one of its threads and frees on another looks
// like a race. What Qt's own code does is left out of the reports; everything
// of this program (the service, the window, the list's queue) stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n"
           "called_from_lib:libQt6Widgets.so\n";
}
#endif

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
    // A sanitizer starts a helper thread of its own with the first thread.
    std::thread([] {}).join();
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
    // Close while status changes are still coming in: once the list shows the
    // first room's examinees lost, while the next room logs in. (The wait
    // reads only the list, so nothing orders the workers' posting before the
    // window's reading but the list's own queue.)
    auto* model = window->ListModel();
    auto lostRows = [model] {
        int lost = 0;
        for (int r = 0; r < model->rowCount(); ++r) lost += model->Row(r).status == kStatusDisconnected;
        return lost;
    };
    ASSERT_TRUE(WaitFor([&] { return lostRows() >= kExaminees / 2; }, 60s));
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

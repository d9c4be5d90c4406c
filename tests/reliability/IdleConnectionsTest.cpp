// Peers that connect and then say nothing, or half a header, or a header
// whose payload never comes: each holds only its own connection. The room is
// served beside a crowd of them, and when the crowd takes every descriptor
// the service has, accepting resumes once descriptors free up, with one
// notice to the administrator.
//
// VELMORA_IDLE_CROWD sets the size of the crowd (default 1,500) and
// VELMORA_IDLE_ROOM the examinees played beside it (default 100); both runs
// of exam-load (without and with the crowd) print their JSON lines.
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Protocol.h"
#include "common/protocol/Requests.h"
#include "common/system/OpenFileLimit.h"
#include "server/service/tests/BankFixture.h"
#include "server/service/tests/TestClient.h"
#include "tests/support/ChildProcess.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ReadFile;
using test::TestClient;

int FromEnvironment(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::max(1, std::atoi(v)) : fallback;
}

void RaiseOwnOpenFileLimit() {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_EQ(RaiseOpenFileLimit(), static_cast<std::uint64_t>(limit.rlim_max));
}

std::size_t OpenDescriptors(pid_t pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The three kinds of silent peer, in turn.
std::string SilentPeerBytes(int i) {
    switch (i % 3) {
        case 0: return {};                                                  // nothing at all
        case 1: return proto::EncodeHeader(proto::kClientRequest, 9).substr(0, 2);  // half a header
        default: return proto::EncodeHeader(proto::kClientRequest, 9) + "\x00";     // payload never comes
    }
}

class IdleConnectionsTest : public test::BankFixture {
protected:
    void SetUp() override {
        BankFixture::SetUp();
        RaiseOwnOpenFileLimit();
        AddNumberedQuestions(kTypeSingle, 5, "单");
        AddNumberedQuestions(kTypeTrueFalse, 3, "判");
        AddNumberedQuestions(kTypeMultiple, 2, "多");
        AddNumberedExaminees(kRooms * room_ + 1);
        // One list per room: before the crowd (the service warms up), beside
        // it, and after it (the figure to compare with).
        for (int k = 0; k < kRooms; ++k) {
            std::ofstream list("room" + std::to_string(k + 1) + ".txt");
            for (int i = k * room_ + 1; i <= (k + 1) * room_; ++i) list << i << "|考生" << i << '\n';
        }
        serve_ = std::make_unique<ChildProcess>(
            "velmora-cli",
            std::vector<std::string>{"serve", "--single", "5", "--judge", "3", "--multi", "2",
                                     "--minutes", "60", "--paper-type", "统一卷", "--port", "0"},
            "serve.out");
        ASSERT_TRUE(serve_->Started());
        port_ = test::WaitForListening("serve.out");
        ASSERT_GT(port_, 0) << ReadFile("serve.out.err");
    }

    // Plays the room of a list file with exam-load; its JSON line.
    std::string PlayRoom(const std::string& list) {
        ChildProcess load("exam-load",
                          {"--port", std::to_string(port_), "--examinees", std::to_string(room_),
                           "--from", list, "--answer-seconds", "0", "--step-timeout", "120"},
                          list + ".out");
        EXPECT_TRUE(load.Started());
        EXPECT_EQ(load.WaitFor(10min), 0) << ReadFile(list + ".out") << ReadFile(list + ".out.err");
        return ReadFile(list + ".out");
    }

    // Opens n silent peers of the three kinds.
    std::vector<std::unique_ptr<TestClient>> Crowd(int n) {
        std::vector<std::unique_ptr<TestClient>> crowd;
        crowd.reserve(n);
        for (int i = 0; i < n; ++i) {
            auto peer = std::make_unique<TestClient>(static_cast<std::uint16_t>(port_));
            EXPECT_TRUE(peer->Connected()) << "peer " << i;
            if (!peer->Connected()) break;
            const std::string bytes = SilentPeerBytes(i);
            if (!bytes.empty()) {
                EXPECT_TRUE(peer->Send(bytes));
            }
            crowd.push_back(std::move(peer));
        }
        return crowd;
    }

    void StopService() {
        serve_->Signal(SIGTERM);
        EXPECT_EQ(serve_->WaitFor(5min), 0) << ReadFile("serve.out.err");
    }

    static constexpr int kRooms = 3;
    const int room_ = FromEnvironment("VELMORA_IDLE_ROOM", 100);
    std::unique_ptr<ChildProcess> serve_;
    int port_ = 0;
};

TEST_F(IdleConnectionsTest, TheRoomIsServedBesideACrowdOfSilentPeers) {
    const int crowdSize = FromEnvironment("VELMORA_IDLE_CROWD", 1500);
    std::cout << "before the crowd: " << PlayRoom("room1.txt") << std::flush;
    auto crowd = Crowd(crowdSize);
    ASSERT_EQ(crowd.size(), static_cast<std::size_t>(crowdSize));
    std::cout << "beside " << crowdSize << " silent peers: " << PlayRoom("room2.txt") << std::flush;

    // The crowd changed no row and is still connected, each peer waiting for
    // the rest of its message.
    const std::string out = ReadFile("serve.out");
    EXPECT_EQ(CountOf(out, std::string("\t") + kStatusDone + "\t"), 2u * room_);
    EXPECT_EQ(CountOf(out, std::string("\t") + kStatusDisconnected + "\t"), 0u);
    for (int i = 0; i < 3 && i < crowdSize; ++i) EXPECT_TRUE(crowd[i]->StaysOpen(50ms)) << i;
    // A peer that finally completes its message is answered like anyone.
    const std::string last = std::to_string(kRooms * room_ + 1);
    ASSERT_TRUE(crowd[0]->Send(*proto::BuildLoginRequest(last, "考生" + last)));
    const auto answer = crowd[0]->Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, proto::kLoginAnswer);
    crowd.clear();
    std::cout << "after the crowd: " << PlayRoom("room3.txt") << std::flush;
    StopService();
}

TEST_F(IdleConnectionsTest, WhenDescriptorsRunOutAcceptingResumesWithOneNotice) {
    // The service may keep only a few more descriptors than it holds now.
    const rlim_t few = OpenDescriptors(serve_->Pid()) + 12;
    const rlimit limit{few, few};
    ASSERT_EQ(prlimit(serve_->Pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

    // More silent peers than that: the ones beyond wait in the listening
    // queue while every accept fails and is tried again.
    auto crowd = Crowd(40);
    ASSERT_EQ(crowd.size(), 40u);
    std::string err;
    ASSERT_TRUE(test::WaitForMatch("serve.out.err", std::regex("接受客户端连接失败"), 2min, err))
        << ReadFile("serve.out");
    // Descriptors free up one at a time and run out again: each freed one is
    // taken by the next peer in the queue, and the accept after fails anew.
    for (int i = 0; i < 10; ++i) {
        crowd[i]->Close();
        std::this_thread::sleep_for(300ms);
    }
    // All free: the queue drains and an examinee is served again.
    crowd.clear();
    std::optional<proto::LoginAnswer> answer;
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    do {
        TestClient examinee(static_cast<std::uint16_t>(port_));
        answer = examinee.Login("1", "考生1");
        if (answer && !answer->refused) {
            ASSERT_TRUE(examinee.Confirm());
            break;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    ASSERT_TRUE(answer && !answer->refused) << (answer ? answer->refusal : "no answer");
    EXPECT_EQ(CountOf(ReadFile("serve.out.err"), "接受客户端连接失败"), 1u) << ReadFile("serve.out.err");
    StopService();
}

}  // namespace
}  // namespace vm

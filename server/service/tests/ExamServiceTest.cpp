// The exam service over real TCP on the loopback interface.
#include <dirent.h>
#include <sys/resource.h>

#include <filesystem>
#include <latch>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Protocol.h"
#include "common/protocol/Requests.h"
#include "common/system/OpenFileLimit.h"
#include "server/service/ConnectionEngine.h"
#include "server/service/tests/ServiceFixture.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::TestClient;

class ExamServiceTest : public test::ServiceFixture {
protected:
    // Logs in, takes the paper and starts answering; fails the test otherwise.
    void ToAnswering(TestClient& client, const std::string& seat, const std::string& name) {
        ASSERT_TRUE(client.Connected());
        auto answer = client.Login(seat, name);
        ASSERT_TRUE(answer);
        ASSERT_FALSE(answer->refused) << answer->refusal;
        ASSERT_TRUE(client.Confirm());
        ASSERT_TRUE(client.Start());
        ASSERT_TRUE(WaitForStatus(seat, kStatusAnswering));
    }

    std::string StoredField(const std::string& seat, const char* column) {
        return QueryText(std::string("select ") + column + " from examinee where 座位号=?", {seat});
    }

    static int ThreadCount() {
        int count = 0;
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] != '.') ++count;
            }
            closedir(dir);
        }
        return count;
    }
};

TEST_F(ExamServiceTest, WholeConversationFromLoginToStoredHandIn) {
    // A shown "已考试" must already be in server.mdb.
    std::mutex shownMutex;
    std::optional<std::string> storedWhenShown;
    service->SetStatusListener([&](const StatusEvent& e) {
        if (e.values.status == kStatusDone && e.values.seat == "1") {
            CADOConn db;
            db.OpenConnection(kServerDb);
            auto rows = db.QueryRows("select 得分 from examinee where 座位号='1'", kServerDb);
            std::lock_guard lock(shownMutex);
            storedWhenShown = rows->IsEOF() ? "" : rows->GetCollect(0);
            db.CloseConnection();
        }
    });
    OpenAndStart();
    EXPECT_GE(service->WorkerCount(), 2u);
    TestClient client(Port());
    ASSERT_TRUE(client.Connected());
    auto answer = client.Login("1", "张三");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->refused);
    EXPECT_EQ(answer->timeLimit, "60");
    EXPECT_EQ(answer->examName, "期末考试");

    auto paper = client.Confirm();
    ASSERT_TRUE(paper);
    EXPECT_FALSE(paper->random);
    EXPECT_EQ(paper->questions.size(), 20u);
    EXPECT_EQ(RowOf("1").status, kStatusLoggedIn);  // set before the paper left

    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitForStatus("1", kStatusAnswering));
    ASSERT_TRUE(client.Heartbeat());
    ASSERT_TRUE(client.HandIn("1", "85.5", "3725", "2020-08-02 10:31:07"));
    ASSERT_TRUE(WaitForStatus("1", kStatusDone));
    const StatusRow row = RowOf("1");
    EXPECT_EQ(row.score, "85.5");
    EXPECT_EQ(row.timeUsed, "01:02:05");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(shownMutex);
        return storedWhenShown.has_value();
    }));
    EXPECT_EQ(storedWhenShown, "85.5");
    EXPECT_EQ(StoredField("1", kColTimeUsed), "01:02:05");
    EXPECT_EQ(StoredField("1", kColHandInTime), "2020-08-02 10:31:07");
    EXPECT_EQ(StoredField("1", kColStatus), kStatusDone);

    // After the hand-in one final read: the code 5 that follows ends it.
    EXPECT_TRUE(client.StaysOpen(200ms));
    ASSERT_TRUE(client.Ended());
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(WaitForLive(0));
    EXPECT_EQ(RowOf("1").status, kStatusDone);  // the final read acted on nothing
    // Another seat's row is untouched in the database.
    EXPECT_EQ(StoredField("2", kColScore), "");
}

TEST_F(ExamServiceTest, EveryRefusalWithItsTextThenOneFinalRead) {
    OpenAndStart();
    TestClient answering(Port());
    ToAnswering(answering, "2", "李四");
    TestClient loggedIn(Port());
    ASSERT_TRUE(loggedIn.Login("3", "王五"));
    ASSERT_TRUE(loggedIn.Confirm());
    ASSERT_TRUE(WaitForStatus("3", kStatusLoggedIn));
    {
        // Lose a connection while answering: the row shows "已断线".
        TestClient lost(Port());
        ToAnswering(lost, "4", "赵六");
    }
    ASSERT_TRUE(WaitForStatus("4", kStatusDisconnected));

    struct Case {
        std::string seat, name;
        std::string_view refusal;
    };
    for (const Case& c : {Case{"1", "李四", proto::kRefusalWrongSeatOrName},  // seat exists, name not
                          Case{"99", "张三", proto::kRefusalWrongSeatOrName},
                          Case{"", "1张三", proto::kRefusalWrongSeatOrName},  // no "|" at all
                          Case{"2", "李四", proto::kRefusalAlreadyLoggedIn},  // answering
                          Case{"3", "王五", proto::kRefusalAlreadyLoggedIn},  // logged in
                          Case{"8", "冯一", proto::kRefusalExamDone},         // stored 已考试
                          Case{"4", "赵六", proto::kRefusalDisconnected}}) {
        TestClient client(Port());
        std::optional<proto::LoginAnswer> answer;
        if (c.seat.empty()) {
            auto raw = proto::BuildRequest(proto::kRequestLogin, c.name);
            ASSERT_TRUE(raw && client.Send(*raw));
            auto frame = client.Receive();
            ASSERT_TRUE(frame);
            answer = *proto::ParseLoginAnswer(frame->payload);
        } else {
            answer = client.Login(c.seat, c.name);
        }
        ASSERT_TRUE(answer) << c.seat;
        EXPECT_TRUE(answer->refused) << c.seat;
        EXPECT_EQ(answer->refusal, c.refusal) << c.seat;
        // The server waits for one more message, then closes without answering.
        EXPECT_TRUE(client.StaysOpen(100ms)) << c.seat;
        ASSERT_TRUE(client.Send("x"));
        EXPECT_TRUE(client.WaitClosed()) << c.seat;
    }
    // The refused logins changed no row.
    EXPECT_EQ(RowOf("2").status, kStatusAnswering);
    EXPECT_EQ(RowOf("3").status, kStatusLoggedIn);
    EXPECT_EQ(RowOf("1").status, "");
    // A refused client that just closes is forgotten too.
    {
        TestClient client(Port());
        ASSERT_TRUE(client.Login("2", "李四"));
    }
    EXPECT_TRUE(WaitForLive(2));
}

TEST_F(ExamServiceTest, HeaderInTwoPiecesAndHeartbeatBetweenRequests) {
    OpenAndStart();
    TestClient client(Port());
    auto login = proto::BuildLoginRequest("1", "张三");
    ASSERT_TRUE(login);
    ASSERT_TRUE(client.Send(login->substr(0, 2)));
    EXPECT_TRUE(client.StaysOpen(100ms));  // nothing happens on half a header
    ASSERT_TRUE(client.Send(login->substr(2, 3)));  // rest of the header, one payload byte
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(client.Send(login->substr(5)));
    auto frame = client.Receive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, proto::kLoginAnswer);
    EXPECT_EQ(frame->payload, "60|\xC6\xDA\xC4\xA9\xBF\xBC\xCA\xD4");  // 期末考试 in GBK

    // A heartbeat between two requests is not answered and disturbs nothing.
    ASSERT_TRUE(client.Heartbeat());
    auto confirm = proto::BuildLoginConfirmation(*login);
    ASSERT_TRUE(client.Send(proto::BuildHeartbeat() + *confirm));
    frame = client.Receive();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, proto::kPaperMessage);
    EXPECT_TRUE(client.StaysOpen(100ms));
}

TEST_F(ExamServiceTest, LostConnectionsByStatusCode) {
    OpenAndStart();
    struct Case {
        std::string seat, name;
        int steps;  // 0 login, 1 + paper, 2 + start, 3 + hand-in, 5 + start and ended
        const char* statusAfterLoss;
    };
    for (const Case& c : {Case{"1", "张三", 0, kStatusDisconnected},
                          Case{"2", "李四", 1, kStatusLoggedIn},
                          Case{"3", "王五", 2, kStatusDisconnected},
                          Case{"4", "赵六", 3, kStatusDone},
                          Case{"5", "孙七", 5, ""}}) {
        {
            TestClient client(Port());
            ASSERT_TRUE(client.Login(c.seat, c.name));
            const char* before = "";
            if (c.steps >= 1) {
                ASSERT_TRUE(client.Confirm());
                before = kStatusLoggedIn;
            }
            if (c.steps >= 2) {
                ASSERT_TRUE(client.Start());
                before = kStatusAnswering;
            }
            if (c.steps == 3) {
                ASSERT_TRUE(client.HandIn(c.seat, "70", "100", "2020-08-02 10:31:07"));
                before = kStatusDone;
            }
            if (c.steps == 5) {
                ASSERT_TRUE(WaitForStatus(c.seat, kStatusAnswering));
                ASSERT_TRUE(client.Ended());
                before = "";
            }
            ASSERT_TRUE(WaitForStatus(c.seat, before)) << c.seat;
        }
        ASSERT_TRUE(WaitForLive(0)) << c.seat;
        EXPECT_EQ(RowOf(c.seat).status, c.statusAfterLoss) << c.seat;
    }
    // A client that connects and closes without a word changes nothing.
    const auto eventsBefore = Events().size();
    {
        TestClient silent(Port());
        ASSERT_TRUE(silent.Connected());
        ASSERT_TRUE(WaitForLive(1));
    }
    EXPECT_TRUE(WaitForLive(0));
    EXPECT_EQ(Events().size(), eventsBefore);
}

TEST_F(ExamServiceTest, HeartbeatTimeOutByTheServiceClock) {
    OpenAndStart();
    TestClient beating(Port()), silent(Port()), idle(Port());
    ToAnswering(beating, "1", "张三");
    ToAnswering(silent, "2", "李四");  // never sends a heartbeat
    ASSERT_TRUE(idle.Login("3", "王五"));
    ASSERT_TRUE(idle.Confirm());      // logged in, heartbeat but not answering
    ASSERT_TRUE(idle.Heartbeat());

    // Heartbeats every 7 seconds never time out. A start request after each
    // heartbeat shows (by its event) that the heartbeat has been taken.
    for (int i = 0; i < 20; ++i) {
        Advance(7s);
        const auto before = Events().size();
        ASSERT_TRUE(beating.Send(proto::BuildHeartbeat() + proto::BuildStartRequest()));
        ASSERT_TRUE(WaitUntil([&] { return Events().size() > before; }));
        EXPECT_EQ(service->CheckHeartbeats(), 0u);
    }
    Advance(119s + 400ms);  // rounds to 119 seconds
    EXPECT_EQ(service->CheckHeartbeats(), 0u);
    EXPECT_EQ(RowOf("1").status, kStatusAnswering);
    Advance(200ms);  // rounds to 120 seconds
    EXPECT_EQ(service->CheckHeartbeats(), 1u);
    EXPECT_EQ(RowOf("1").status, kStatusDisconnected);
    EXPECT_TRUE(beating.WaitClosed());
    // Without a heartbeat ever, or when not answering, no time-out.
    Advance(600s);
    EXPECT_EQ(service->CheckHeartbeats(), 0u);
    EXPECT_EQ(RowOf("2").status, kStatusAnswering);
    EXPECT_EQ(RowOf("3").status, kStatusLoggedIn);
    EXPECT_TRUE(WaitForLive(2));
}

TEST_F(ExamServiceTest, StatusResetWithCodeFiveLetsTheExamineeBackIn) {
    OpenAndStart();
    {
        TestClient client(Port());
        ASSERT_TRUE(client.Login("3", "王五"));  // lost after the login answer
    }
    ASSERT_TRUE(WaitForStatus("3", kStatusDisconnected));
    TestClient refused(Port());
    auto answer = refused.Login("3", "王五");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->refusal, proto::kRefusalDisconnected);

    service->ResetStatus("3");
    EXPECT_EQ(RowOf("3").status, "");
    // A worker still delivering the events before it may deliver this one too.
    ASSERT_TRUE(WaitUntil([&] {
        const auto events = Events();
        return !events.empty() && events.back().code == kConnNew;
    }));
    const auto events = Events();
    EXPECT_EQ(events.back().values.seat, "3");
    EXPECT_EQ(events.back().code, kConnNew);
    EXPECT_EQ(events.back().row, 2u);

    TestClient again(Port());
    answer = again.Login("3", "王五");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->refused);
}

TEST_F(ExamServiceTest, HandInCountsOnlyForTheSeatOfTheAcceptedLogin) {
    OpenAndStart();
    {
        // No accepted login: nothing stored, the connection ends as after a hand-in.
        TestClient stranger(Port());
        ASSERT_TRUE(stranger.HandIn("1", "100", "60", "2020-08-02 10:31:07"));
        EXPECT_TRUE(stranger.StaysOpen(100ms));
        ASSERT_TRUE(stranger.Ended());
        EXPECT_TRUE(stranger.WaitClosed());
    }
    {
        // Logged in as seat 5, hands in for seat 6.
        TestClient other(Port());
        ToAnswering(other, "5", "孙七");
        ASSERT_TRUE(other.HandIn("6", "100", "60", "2020-08-02 10:31:07"));
        ASSERT_TRUE(other.Ended());
        EXPECT_TRUE(other.WaitClosed());
    }
    EXPECT_TRUE(WaitForLive(0));
    EXPECT_EQ(RowOf("1").status, "");
    EXPECT_EQ(RowOf("6").status, "");
    EXPECT_EQ(RowOf("5").status, kStatusAnswering);
    EXPECT_EQ(StoredField("1", kColScore), "");
    EXPECT_EQ(StoredField("6", kColScore), "");
    EXPECT_EQ(StoredField("5", kColScore), "");
    // No paper for a connection without an accepted login either.
    TestClient noLogin(Port());
    ASSERT_TRUE(noLogin.Send(*proto::BuildRequest(proto::kRequestLoginConfirm, "")));
    EXPECT_FALSE(noLogin.Receive(2s));
    EXPECT_TRUE(noLogin.WaitClosed());
}

// Many hand-ins at once are committed in groups: each row shows "已考试" only
// once its score is in server.mdb, and a hand-in that cannot be stored fails
// alone (its row still shows the result, a notice says what to write down).
TEST_F(ExamServiceTest, SimultaneousHandInsAreStoredBeforeTheyAreShown) {
    constexpr int kRoom = 40;
    for (int seat = 100; seat < 100 + kRoom; ++seat) AddExaminee("考生" + std::to_string(seat), std::to_string(seat));
    Execute("create trigger refuse_113 before update on examinee when new.座位号='113' "
            "begin select raise(abort, 'refused'); end");
    std::mutex shownMutex;
    std::map<std::string, std::pair<bool, std::string>> shown;  // seat -> stored flag, score in file
    service->SetStatusListener([&](const StatusEvent& e) {
        if (e.values.status != kStatusDone) return;
        CADOConn db;
        db.OpenConnection(kServerDb);
        auto rows = db.QueryRows("select 得分 from examinee where 座位号=?", kServerDb, {e.values.seat});
        const std::string inFile = rows->IsEOF() ? "" : rows->GetCollect(0);
        db.CloseConnection();
        std::lock_guard lock(shownMutex);
        shown[e.values.seat] = {e.stored, inFile};
    });
    OpenAndStart();
    std::latch ready(kRoom);
    std::vector<std::thread> examinees;
    for (int seat = 100; seat < 100 + kRoom; ++seat) {
        examinees.emplace_back([&, seat] {
            const std::string text = std::to_string(seat);
            TestClient client(Port());
            const auto answer = client.Login(text, "考生" + text);
            const bool answering = answer && !answer->refused && client.Confirm() && client.Start();
            ready.arrive_and_wait();
            if (answering) client.HandIn(text, std::to_string(seat - 50), "600", "2020-08-02 10:31:07");
            client.WaitClosed();
        });
    }
    for (auto& t : examinees) t.join();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(shownMutex);
        return shown.size() == static_cast<std::size_t>(kRoom);
    }));
    for (int seat = 100; seat < 100 + kRoom; ++seat) {
        const std::string text = std::to_string(seat);
        SCOPED_TRACE(text);
        EXPECT_EQ(RowOf(text).status, kStatusDone);
        EXPECT_EQ(RowOf(text).score, std::to_string(seat - 50));
        if (seat == 113) {
            EXPECT_EQ(shown[text], std::make_pair(false, std::string()));
        } else {
            EXPECT_EQ(shown[text], std::make_pair(true, std::to_string(seat - 50)));
        }
    }
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("座位号113的成绩未能写入server.mdb"), std::string::npos) << notices[0];
}

TEST_F(ExamServiceTest, SeatWithLeadingZeroKeepsItsExactText) {
    OpenAndStart();
    TestClient client(Port());
    ToAnswering(client, "07", "吴九");
    EXPECT_EQ(RowOf("7").status, "");  // another examinee's seat "7"
    ASSERT_TRUE(client.HandIn("07", "90", "65", "2020-08-02 10:31:07"));
    ASSERT_TRUE(WaitForStatus("07", kStatusDone));
    EXPECT_EQ(StoredField("07", kColScore), "90");
    EXPECT_EQ(StoredField("07", kColTimeUsed), "00:01:05");
    EXPECT_EQ(StoredField("7", kColScore), "");
    EXPECT_EQ(RowOf("7").status, "");
}

TEST_F(ExamServiceTest, LoginRefusedWhenTheExamineeListCannotBeRead) {
    OpenAndStart();
    std::filesystem::rename(Dir() / "server.mdb", Dir() / "moved.mdb");
    TestClient client(Port());
    auto answer = client.Login("1", "张三");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->refused);
    EXPECT_EQ(answer->refusal, kRefusalNoExamineeList);
    EXPECT_EQ(answer->refusal.find('|'), std::string::npos);
    EXPECT_EQ(RowOf("1").status, "");
    EXPECT_EQ(messages.Messages().size(), 1u);  // the database layer's one message
}

TEST_F(ExamServiceTest, LoginSeesTheExamineeTableAsItIsNow) {
    // Changed by another program while the service runs, after a first
    // login and a stored hand-in: the next login sees the change.
    OpenAndStart();
    {
        TestClient first(Port());
        ToAnswering(first, "5", "孙七");
        ASSERT_TRUE(first.HandIn("5", "80", "60", "2020-08-02 10:31:07"));
        ASSERT_TRUE(WaitForStatus("5", kStatusDone));
    }
    AddExaminee("新人", "50");
    Execute("update examinee set 姓名='张山' where 座位号='1'");
    struct Case {
        const char* seat;
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{"50", "新人", true}, Case{"1", "张三", false}, Case{"1", "张山", true}}) {
        TestClient client(Port());
        auto answer = client.Login(c.seat, c.name);
        ASSERT_TRUE(answer) << c.seat;
        EXPECT_EQ(!answer->refused, c.accepted) << c.seat << "|" << c.name;
        if (!c.accepted) EXPECT_EQ(answer->refusal, proto::kRefusalWrongSeatOrName);
    }
}

TEST_F(ExamServiceTest, MalformedMessagesEndOnlyTheirConnection) {
    OpenAndStart();
    TestClient good(Port());
    ASSERT_TRUE(good.Login("1", "张三"));

    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"unknown type", proto::EncodeHeader(102, 2) + std::string(2, '\0')},
                          Case{"payload without a code", proto::EncodeHeader(101, 1) + "x"},
                          Case{"payload above 128 bytes", proto::EncodeHeader(101, 129) + std::string(129, 'y')},
                          Case{"heartbeat with a payload", proto::EncodeHeader(100, 4) + "abcd"}}) {
        TestClient bad(Port());
        ASSERT_TRUE(bad.Send(c.bytes)) << c.what;
        EXPECT_TRUE(bad.WaitClosed()) << c.what;
    }
    {
        // While answering, such a message is a lost connection.
        TestClient bad(Port());
        ToAnswering(bad, "2", "李四");
        ASSERT_TRUE(bad.Send(proto::EncodeHeader(7, 0)));
        EXPECT_TRUE(bad.WaitClosed());
        EXPECT_TRUE(WaitForStatus("2", kStatusDisconnected));
    }
    // The others are served as before.
    auto paper = good.Confirm();
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->questions.size(), 20u);
    // A payload of exactly 128 bytes is still read (an unknown code: ignored).
    ASSERT_TRUE(good.Send(proto::EncodeHeader(101, 128) + std::string("\x09\x00", 2) + std::string(126, 'z')));
    ASSERT_TRUE(good.Start());
    EXPECT_TRUE(WaitForStatus("1", kStatusAnswering));
}

TEST_F(ExamServiceTest, AbAndRandomPapersOverTheWire) {
    OpenAndStart(Settings("AB卷", ""));
    auto paperOf = [&](const std::string& seat, const std::string& name) {
        TestClient client(Port());
        auto answer = client.Login(seat, name);
        EXPECT_TRUE(answer && !answer->refused);
        EXPECT_EQ(answer->examName, "");
        EXPECT_TRUE(client.Confirm());
        return client.LastPaperPayload();
    };
    const std::string one = paperOf("1", "张三"), two = paperOf("2", "李四");
    EXPECT_EQ(paperOf("3", "王五"), one);
    EXPECT_EQ(paperOf("4", "赵六"), two);
    EXPECT_NE(one, two);
    EXPECT_EQ(one[0], '0');
    service->Stop();

    ExamService random;
    ASSERT_TRUE(random.Open(Settings("随机卷")));
    ASSERT_TRUE(random.Start(0));
    // Random papers are drawn from the bank as it was when the service opened.
    Execute("delete from question");
    TestClient a(random.Port()), b(random.Port());
    ASSERT_TRUE(a.Login("5", "孙七"));
    ASSERT_TRUE(b.Login("6", "周八"));
    auto pa = a.Confirm();
    auto pb = b.Confirm();
    ASSERT_TRUE(pa && pb);
    EXPECT_TRUE(pa->random);
    EXPECT_TRUE(pb->random);
    EXPECT_EQ(pa->questions.size(), 20u);
    EXPECT_NE(a.LastPaperPayload(), b.LastPaperPayload());
    random.Stop();
    EXPECT_EQ(CountRows(kTableInterim), 0);
}

TEST_F(ExamServiceTest, StopWithClientsConnectedLeavesNoThread) {
    // A sanitizer starts a helper thread of its own with the first thread.
    std::thread([] {}).join();
    const int threadsBefore = ThreadCount();
    OpenAndStart();
    EXPECT_EQ(ThreadCount(), threadsBefore + static_cast<int>(service->WorkerCount()));
    TestClient answering(Port()), loggedIn(Port()), silent(Port());
    ToAnswering(answering, "1", "张三");
    ASSERT_TRUE(loggedIn.Login("2", "李四"));
    ASSERT_TRUE(silent.Send(std::string("\x65", 1)));  // half a header
    ASSERT_TRUE(WaitForLive(3));
    service->Stop();
    EXPECT_FALSE(service->IsRunning());
    EXPECT_EQ(service->LiveConnections(), 0u);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_TRUE(answering.WaitClosed());
    EXPECT_TRUE(loggedIn.WaitClosed());
    EXPECT_TRUE(silent.WaitClosed());
    // The service's own stop is not a lost connection.
    EXPECT_EQ(RowOf("1").status, kStatusAnswering);
    EXPECT_TRUE(service->RemoveInterim());
    EXPECT_FALSE(service->RemoveInterim());
}

TEST_F(ExamServiceTest, StartFailureLeavesTheServiceStoppedAndAllowsAnotherStart) {
    OpenAndStart();
    ExamService second;
    ASSERT_TRUE(second.Open(Settings()));
    EXPECT_FALSE(second.Start(Port()));  // the port is taken
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, kSocketBindError);
    EXPECT_EQ(messages.Messages()[0].caption, ProgramName());
    EXPECT_FALSE(second.IsRunning());
    EXPECT_EQ(second.LiveConnections(), 0u);
    ASSERT_TRUE(second.Start(0));
    EXPECT_TRUE(second.IsRunning());
    EXPECT_FALSE(second.Start(0));  // once running, no second start
    TestClient client(second.Port());
    auto answer = client.Login("1", "张三");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->refused);
}

TEST_F(ExamServiceTest, StatusResetOfARowActsOnlyOnTheStatusAskedAbout) {
    OpenAndStart();
    TestClient loggedIn(Port());  // seat 1: "已登录"
    ASSERT_TRUE(loggedIn.Login("1", "张三"));
    ASSERT_TRUE(loggedIn.Confirm());
    {
        TestClient lost(Port());  // seat 2: "已断线"
        ToAnswering(lost, "2", "李四");
    }
    TestClient answering(Port());  // seat 3: "答题中"
    ToAnswering(answering, "3", "王五");
    ASSERT_TRUE(WaitForStatus("1", kStatusLoggedIn));
    ASSERT_TRUE(WaitForStatus("2", kStatusDisconnected));

    struct Case {
        std::size_t row;
        std::string asked;
        bool cleared;
        std::string seat;
        std::string statusAfter;
    } cases[] = {
        // The row turned "答题中" while the question about "已登录" was open.
        {2, kStatusLoggedIn, false, "3", kStatusAnswering},
        // Only the two statuses that block a login can be reset.
        {2, kStatusAnswering, false, "3", kStatusAnswering},
        {8, kStatusDone, false, "8", kStatusDone},
        {1, kStatusLoggedIn, false, "2", kStatusDisconnected},
        {99, kStatusLoggedIn, false, "", ""},
        {0, kStatusLoggedIn, true, "1", ""},
        {1, kStatusDisconnected, true, "2", ""},
    };
    for (const Case& c : cases) {
        const std::size_t eventsBefore = Events().size();
        EXPECT_EQ(service->ResetStatus(c.row, c.asked), c.cleared) << c.row << " " << c.asked;
        if (!c.seat.empty()) {
            EXPECT_EQ(RowOf(c.seat).status, c.statusAfter) << c.row;
        }
        // A worker thread still delivering may deliver the reset's event.
        if (c.cleared) WaitUntil([&] { return Events().size() > eventsBefore; });
        const auto events = Events();
        ASSERT_EQ(events.size(), eventsBefore + (c.cleared ? 1 : 0)) << c.row;
        if (c.cleared) {
            EXPECT_EQ(events.back().row, c.row);
            EXPECT_EQ(events.back().values.status, "");
            EXPECT_EQ(events.back().code, kConnNew);
        }
    }
    // Both examinees can log in again; nothing was written to the table.
    for (auto [seat, name] : {std::pair{"1", "张三"}, std::pair{"2", "李四"}}) {
        TestClient again(Port());
        auto answer = again.Login(seat, name);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->refused) << seat << answer->refusal;
        EXPECT_EQ(StoredField(seat, "状态"), "");
    }
}

TEST_F(ExamServiceTest, OpeningOnAnUnreadableExamineeTableFailsWithItsMessage) {
    Execute("alter table examinee rename to examinee_away");
    EXPECT_FALSE(service->Open(Settings()));
    EXPECT_FALSE(service->IsOpen());
    ASSERT_FALSE(messages.Messages().empty());
    EXPECT_EQ(messages.Messages().back().text, kOpenExamineesUnreadable);
    EXPECT_EQ(messages.Messages().back().caption, "警告");
    EXPECT_FALSE(service->Start(0));
}

TEST(ExamServiceBasics, WorkersAndOpenFileLimit) {
    EXPECT_GE(WorkerThreadCount(), 2u);
    EXPECT_EQ(WorkerThreadCount() % 2, 0u);
    rlimit limit{};
    RaiseOpenFileLimit();
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

}  // namespace
}  // namespace vm

// A disk that fills up, or a database file that turns read-only, during the
// exam: each hand-in that cannot be stored is noticed with its seat and score
// and never shown as stored; the examinees still connected go on; once the
// disk takes writes again, hand-ins are stored as before.
#include <signal.h>
#include <sqlite3.h>

#include <map>

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "server/service/tests/ServiceFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/reliability/RefusingDisk.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::DiskMode;
using test::TestClient;

class FullDiskTest : public test::ServiceFixture {
protected:
    void SetUp() override {
        test::InstallRefusingDisk();
        test::SetDiskMode(DiskMode::Normal);
        ServiceFixture::SetUp();
        for (int i = 11; i <= 18; ++i) AddExaminee("考生" + std::to_string(i), std::to_string(i));
    }
    void TearDown() override {
        test::SetDiskMode(DiskMode::Normal);
        ServiceFixture::TearDown();
    }

    void ToAnswering(TestClient& client, const std::string& seat) {
        auto answer = client.Login(seat, "考生" + seat);
        ASSERT_TRUE(answer);
        ASSERT_FALSE(answer->refused) << answer->refusal;
        ASSERT_TRUE(client.Confirm());
        ASSERT_TRUE(client.Start());
        ASSERT_TRUE(WaitForStatus(seat, kStatusAnswering));
    }

    // The hand-in event of a seat, once it has come.
    std::optional<StatusEvent> HandInEvent(const std::string& seat) {
        std::optional<StatusEvent> found;
        WaitUntil([&] {
            for (const auto& e : Events())
                if (e.code == kConnHandedIn && e.values.seat == seat) found = e;
            return found.has_value();
        });
        return found;
    }

    std::string StoredScore(const std::string& seat) {
        return QueryText("select 得分 from examinee where 座位号=?", {seat});
    }
};

TEST_F(FullDiskTest, HandInsThatCannotBeStoredAreNoticedAndNeverShownAsStored) {
    OpenAndStart();
    const struct {
        DiskMode mode;
        const char* what;
        std::string late, refused1, refused2, through;  // seats
    } cases[] = {
        {DiskMode::Full, "disk full", "11", "12", "13", "14"},
        {DiskMode::Refusing, "file refuses writes", "15", "16", "17", "18"},
    };
    std::size_t noticesBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestClient refused1(Port()), refused2(Port()), through(Port());
        ToAnswering(refused1, c.refused1);
        ToAnswering(refused2, c.refused2);
        ToAnswering(through, c.through);

        test::SetDiskMode(c.mode);
        ASSERT_TRUE(refused1.HandIn(c.refused1, "85.5", "1834", "2020-08-02 10:31:07"));
        ASSERT_TRUE(refused2.HandIn(c.refused2, "60", "3725", "2020-08-02 10:32:00"));
        for (const auto& [seat, score] : {std::pair{c.refused1, "85.5"}, std::pair{c.refused2, "60"}}) {
            const auto event = HandInEvent(seat);
            ASSERT_TRUE(event) << seat;
            EXPECT_FALSE(event->stored) << seat;
            EXPECT_EQ(StoredScore(seat), "") << seat;
            // The row keeps the result, so the examinee cannot hand in twice,
            // and the administrator has it to write down.
            EXPECT_EQ(RowOf(seat).status, kStatusDone);
            EXPECT_EQ(RowOf(seat).score, score);
        }
        ASSERT_TRUE(WaitUntil([&] { return Notices().size() == noticesBefore + 2; }));
        const auto notices = Notices();
        for (const auto& [seat, score] : {std::pair{c.refused1, "85.5"}, std::pair{c.refused2, "60"}}) {
            const std::string expected = "座位号" + seat + "的成绩未能写入server.mdb，请记下：得分" + score;
            bool named = false;
            for (auto i = noticesBefore; i < notices.size(); ++i)
                named = named || notices[i].rfind(expected, 0) == 0;
            EXPECT_TRUE(named) << expected;
        }
        noticesBefore = notices.size();

        // Meanwhile the room goes on: a heartbeat, and a login from the start.
        ASSERT_TRUE(through.Heartbeat());
        EXPECT_TRUE(through.StaysOpen(100ms));
        EXPECT_EQ(RowOf(c.through).status, kStatusAnswering);
        TestClient late(Port());
        ToAnswering(late, c.late);

        // The disk takes writes again: hand-ins are stored and shown so.
        test::SetDiskMode(DiskMode::Normal);
        ASSERT_TRUE(through.HandIn(c.through, "90", "100", "2020-08-02 10:40:00"));
        ASSERT_TRUE(late.HandIn(c.late, "70", "100", "2020-08-02 10:41:00"));
        for (const auto& seat : {c.through, c.late}) {
            const auto event = HandInEvent(seat);
            ASSERT_TRUE(event) << seat;
            EXPECT_TRUE(event->stored) << seat;
            EXPECT_NE(StoredScore(seat), "") << seat;
        }
    }
    EXPECT_EQ(Notices().size(), 4u);
    EXPECT_EQ(QueryText("pragma integrity_check"), "ok");
}

// velmora-cli serve while another program holds server.mdb locked: the line
// of a hand-in that could not be written says so.
TEST_F(FullDiskTest, ServeMarksTheLineOfAHandInItCouldNotStore) {
    test::ChildProcess serve("velmora-cli",
                             {"serve", "--single", "10", "--judge", "5", "--multi", "5",
                              "--minutes", "60", "--paper-type", "统一卷", "--port", "0"},
                             "serve.out");
    ASSERT_TRUE(serve.Started());
    const int port = test::WaitForListening("serve.out");
    ASSERT_GT(port, 0) << test::ReadFile("serve.out.err");
    TestClient client(static_cast<std::uint16_t>(port));
    auto answer = client.Login("1", "张三");
    ASSERT_TRUE(answer && !answer->refused);
    ASSERT_TRUE(client.Confirm());
    ASSERT_TRUE(client.Start());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open("server.mdb", &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(client.HandIn("1", "92.5", "1834", "2020-08-02 10:31:07"));
    // The service waits out its busy time-out, twice, before giving up.
    std::string out;
    const auto line = test::WaitForMatch("serve.out", std::regex("\\n1\\t1\\t张三\\t已考试\\t[^\\n]*\\n"),
                                         2min, out);
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_TRUE(line) << out;
    EXPECT_EQ(line->str(), "\n1\t1\t张三\t已考试\t92.5\t00:30:34\t未存入server.mdb\n");
    EXPECT_NE(test::ReadFile("serve.out.err").find("座位号1的成绩未能写入server.mdb，请记下：得分92.5"),
              std::string::npos);
    EXPECT_EQ(StoredScore("1"), "");
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitFor(2min), 0);
}

}  // namespace
}  // namespace vm

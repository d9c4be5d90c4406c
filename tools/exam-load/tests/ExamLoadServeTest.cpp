// exam-load and velmora-cli serve as two separate processes: 200 examinees
// at once, every one served and every result stored in server.mdb.
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "server/service/tests/BankFixture.h"
#include "tests/support/ChildProcess.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::ReadFile;

// Returns the number in the first "key":digits match in the text, or -1 when there is none.
long JsonCount(const std::string& json, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\":([0-9]+)"))) return -1;
    return std::stol(m[1]);
}

class ExamLoadServeTest : public test::BankFixture {
protected:
    // The second test asks for one more examinee than this count, so this number is also the size
    // of the list in server.mdb.
    static constexpr int kExaminees = 200;

    void SetUp() override {
        BankFixture::SetUp();
        // Fills server.mdb with numbered examinees, so exam-load can take its list from the
        // database.
        AddNumberedExaminees(kExaminees);
        CADOConn db;
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.IsOpen());
        ASSERT_TRUE(db.BeginTransaction());
        // A bank of 5 + 3 + 2 questions: every random paper holds all of them,
        // so every examinee's full score is 5 * 2 + 3 * 2 + 2 * 1.5 = 19.
        struct Q {
            const char* type;
            const char* answer;
            const char* points;
        };
        // The counts per type match the serve flags below (--single 5, --judge 3, --multi 2).
        const Q bank[] = {{kTypeSingle, "A", "2"},    {kTypeSingle, "B", "2"},
                          {kTypeSingle, "C", "2"},    {kTypeSingle, "D", "2"},
                          {kTypeSingle, "A", "2"},    {kTypeTrueFalse, "A", "2"},
                          {kTypeTrueFalse, "B", "2"}, {kTypeTrueFalse, "A", "2"},
                          {kTypeMultiple, "AC", "1.5"}, {kTypeMultiple, "BCD", "1.5"}};
        // Question numbers run from 1 and each stem text carries its number, so every row is
        // distinct.
        int stem = 0;
        for (const auto& q : bank) {
            ASSERT_TRUE(db.ExecuteStatement(
                "insert into question(编号,题型,题干,答案,A,B,C,D,分值) values(?,?,?,?,?,?,?,?,?)",
                kServerDb,
                {static_cast<long long>(++stem), q.type, "题" + std::to_string(stem), q.answer,
                 "甲", "乙", "丙", "丁", q.points}));
        }
        ASSERT_TRUE(db.CommitTransaction());
        db.CloseConnection();
    }
};

TEST_F(ExamLoadServeTest, TwoHundredExamineesAreAllServed) {
    // Port 0 lets the service pick a free port, which WaitForListening then takes from serve.out.
    ChildProcess serve("velmora-cli",
                {"serve", "--single", "5", "--judge", "3", "--multi", "2", "--minutes", "60",
                 "--paper-type", "随机卷", "--name", "负载", "--port", "0"},
                       "serve.out");
    ASSERT_TRUE(serve.Started());
    const int listening = test::WaitForListening("serve.out", 30s);
    ASSERT_GT(listening, 0) << ReadFile("serve.out") << ReadFile("serve.out.err");
    const std::string port = std::to_string(listening);

    // Eight seconds of answering: one heartbeat each.
    ChildProcess load("exam-load",
                      {"--port", port, "--examinees", std::to_string(kExaminees), "--from", "server.mdb",
                       "--answer-seconds", "8"},
                      "load.out");
    ASSERT_TRUE(load.Started());
    // Four minutes leaves room for 200 conversations of about eight seconds each, run at the same
    // time.
    const auto code = load.WaitFor(4min);
    const std::string json = ReadFile("load.out");
    EXPECT_EQ(code, 0) << json << ReadFile("load.out.err");
    EXPECT_EQ(JsonCount(json, "examinees"), kExaminees) << json;
    EXPECT_EQ(JsonCount(json, "served"), kExaminees) << json;
    EXPECT_EQ(JsonCount(json, "refused"), 0) << json;
    EXPECT_EQ(JsonCount(json, "failed"), 0) << json;
    // One heartbeat per examinee: 7 s falls before the 8 s end, and 14 s does not.
    EXPECT_EQ(JsonCount(json, "heartbeats"), kExaminees) << json;
    // Every examinee reached the service's close, so all 200 have a whole-conversation time.
    EXPECT_NE(json.find("\"conversation_ms\":{\"count\":200,"), std::string::npos) << json;

    // The service is stopped, and must exit 0, before the database is read, so the results queried
    // below are the ones it stored.
    serve.Signal(SIGTERM);
    EXPECT_EQ(serve.WaitFor(1min), 0) << ReadFile("serve.out.err");

    CADOConn db;
    db.OpenConnection(kServerDb);
    // Score '19' is the full score of the bank above, and '00:00:08' matches the eight answering
    // seconds sent with each hand-in.
    auto rows = db.QueryRows(
        "select count(*) from examinee where 状态=? and 得分='19' and 用时='00:00:08'", kServerDb,
        {std::string(kStatusDone)});
    ASSERT_TRUE(rows->IsOpen());
    EXPECT_EQ(rows->GetCollect(0), std::to_string(kExaminees));
    db.CloseConnection();
}

// An examinee list asked for more examinees than it holds is refused before
// anything is sent.
TEST_F(ExamLoadServeTest, MoreExamineesThanTheListHoldsIsBadInput) {
    // Port 1 is never contacted, because the list-size check exits before any connection.
    ChildProcess load("exam-load", {"--port", "1", "--examinees", "201", "--from", "server.mdb"},
                      "load.out");
    ASSERT_TRUE(load.Started());
    EXPECT_EQ(load.WaitFor(1min), 2);
    EXPECT_NE(ReadFile("load.out.err").find("holds 200 examinees"), std::string::npos);
    // No JSON report is printed when the input is rejected.
    EXPECT_EQ(ReadFile("load.out"), "");
}

}  // namespace
}  // namespace vm

// velmora-cli serve killed with SIGKILL in the middle of a hand-in storm:
// every hand-in it had shown as "已考试" is in server.mdb afterwards, the file
// opens cleanly, and a new serve on the same files empties the leftover
// interim and serves the examinees who had not handed in.
//
// Half of the room hands in at once (the storm); the other half is still
// answering when the service is killed, so the kill always comes while
// examinees are in the exam, however fast the storm is over.
//
// VELMORA_DURABILITY_EXAMINEES sets the size of the room (default 300).
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

int RoomSize() {
    const char* n = std::getenv("VELMORA_DURABILITY_EXAMINEES");
    return n ? std::max(2, std::atoi(n)) : 300;
}

struct Shown {
    std::string score, timeUsed;
};

// The "已考试" lines of a serve output, by seat number.
std::map<std::string, Shown> HandInsShown(const std::string& output) {
    std::map<std::string, Shown> shown;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (f.size() == 6 && f[3] == kStatusDone) shown[f[1]] = {f[4], f[5]};
    }
    return shown;
}

class CrashDurabilityTest : public test::BankFixture {
protected:
    void SetUp() override {
        BankFixture::SetUp();
        AddNumberedQuestions(kTypeSingle, 5, "单");
        AddNumberedQuestions(kTypeTrueFalse, 3, "判");
        AddNumberedQuestions(kTypeMultiple, 2, "多");
        AddNumberedExaminees(room_);
    }

    std::vector<std::string> ServeArgs() const {
        return {"serve", "--single", "5", "--judge", "3", "--multi", "2", "--minutes", "60",
                "--paper-type", "统一卷", "--port", "0"};
    }

    // Writes the examinees of `where` (seat|name, in list order) as a list
    // file for exam-load; returns how many.
    std::size_t WriteList(const std::string& file, const std::string& where) {
        CADOConn db;
        db.OpenConnection(kServerDb);
        auto rows = db.QueryRows("select 座位号,姓名 from examinee where " + where + " order by 编号",
                                 kServerDb);
        std::ofstream list(file);
        std::size_t count = 0;
        for (; !rows->IsEOF(); rows->MoveNext(), ++count)
            list << rows->GetCollect(std::string(kColSeat)) << '|'
                 << rows->GetCollect(std::string(kColName)) << '\n';
        db.CloseConnection();
        return count;
    }

    static std::vector<std::string> LoadArgs(int port, std::size_t examinees, const std::string& list,
                                             int answerSeconds) {
        return {"--port", std::to_string(port), "--examinees", std::to_string(examinees),
                "--from", list, "--answer-seconds", std::to_string(answerSeconds),
                "--step-timeout", "60"};
    }

    const int room_ = RoomSize();
};

TEST_F(CrashDurabilityTest, HandInsShownBeforeAKillAreKeptAndTheRestAreServedAfterARestart) {
    ChildProcess serve("velmora-cli", ServeArgs(), "serve1.out");
    ASSERT_TRUE(serve.Started());
    const int port = test::WaitForListening("serve1.out");
    ASSERT_GT(port, 0) << ReadFile("serve1.out.err");

    const int half = room_ / 2;
    const std::size_t storm = WriteList("storm.txt", "编号<=" + std::to_string(half));
    const std::size_t late = WriteList("late.txt", "编号>" + std::to_string(half));
    ASSERT_EQ(storm + late, static_cast<std::size_t>(room_));
    ChildProcess answering("exam-load", LoadArgs(port, late, "late.txt", 60), "load-late.out");
    ASSERT_TRUE(answering.Started());
    ChildProcess load("exam-load", LoadArgs(port, storm, "storm.txt", 0), "load1.out");
    ASSERT_TRUE(load.Started());
    // Killed as soon as the first hand-in has been shown: the others of the
    // storm are being stored or are still on their way.
    const std::string done = std::string("\t") + kStatusDone + "\t";
    const auto deadline = std::chrono::steady_clock::now() + 5min;
    while (ReadFile("serve1.out").find(done) == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << ReadFile("serve1.out.err");
        ASSERT_FALSE(answering.WaitFor(1ms)) << "exam-load ended early: " << ReadFile("load-late.out");
    }
    serve.Signal(SIGKILL);
    ASSERT_EQ(serve.WaitFor(1min), -SIGKILL);
    // Whatever the killed service had printed is in its output file now.
    const auto shown = HandInsShown(ReadFile("serve1.out"));
    ASSERT_GE(shown.size(), 1u);
    // Their examinees lose their connection and fail; both exam-loads end.
    ASSERT_TRUE(load.WaitFor(3min).has_value());
    ASSERT_TRUE(answering.WaitFor(3min).has_value());

    // The file opens cleanly and holds every result that was shown.
    std::size_t stored = 0;
    {
        CADOConn db;
        db.OpenConnection(kServerDb);
        ASSERT_TRUE(db.IsOpen());
        auto check = db.QueryRows("pragma integrity_check", kServerDb);
        ASSERT_TRUE(check->IsOpen());
        EXPECT_EQ(check->GetCollect(0), "ok");
        for (const auto& [seat, result] : shown) {
            auto row = db.QueryRows("select 得分,用时,交卷时间,状态 from examinee where 座位号=?",
                                    kServerDb, {seat});
            ASSERT_FALSE(row->IsEOF()) << seat;
            EXPECT_EQ(row->GetCollect(std::string(kColScore)), result.score) << seat;
            EXPECT_EQ(row->GetCollect(std::string(kColTimeUsed)), result.timeUsed) << seat;
            EXPECT_NE(row->GetCollect(std::string(kColHandInTime)), "") << seat;
            EXPECT_EQ(row->GetCollect(std::string(kColStatus)), kStatusDone) << seat;
        }
        auto count = db.QueryRows("select count(*) from examinee where 状态=?", kServerDb,
                                  {std::string(kStatusDone)});
        stored = std::stoul(count->GetCollect(0));
        // A paper being drawn when the service died would leave rows here.
        ASSERT_TRUE(db.ExecuteStatement(
            "insert into interim(题型,题干,答案,A,B,C,D,分值) values('单选题','x','A','a','b','c','d','1')",
            kServerDb));
        db.CloseConnection();
    }
    EXPECT_GE(stored, shown.size());
    std::cout << "room " << room_ << ": " << shown.size() << " hand-ins shown before SIGKILL, "
              << stored << " stored" << std::endl;

    // The examinees without a stored result, for the second service.
    const std::size_t rest = WriteList("rest.txt", "状态 is null");
    EXPECT_EQ(rest + stored, static_cast<std::size_t>(room_));
    EXPECT_GE(rest, late);  // the examinees still answering were not served

    ChildProcess again("velmora-cli", ServeArgs(), "serve2.out");
    ASSERT_TRUE(again.Started());
    const int port2 = test::WaitForListening("serve2.out");
    ASSERT_GT(port2, 0) << ReadFile("serve2.out.err");
    EXPECT_EQ(QueryText("select count(*) from interim"), "0");
    {
        ChildProcess load2("exam-load", LoadArgs(port2, rest, "rest.txt", 0), "load2.out");
        ASSERT_TRUE(load2.Started());
        EXPECT_EQ(load2.WaitFor(5min), 0) << ReadFile("load2.out") << ReadFile("load2.out.err");
        std::cout << "after the restart: " << ReadFile("load2.out") << std::flush;
    }
    again.Signal(SIGTERM);
    EXPECT_EQ(again.WaitFor(2min), 0) << ReadFile("serve2.out.err");
    EXPECT_EQ(QueryText("select count(*) from examinee where 状态=?", {std::string(kStatusDone)}),
              std::to_string(room_));
}

}  // namespace
}  // namespace vm

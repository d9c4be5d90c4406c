// The exam session against the real exam service on loopback.
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "client/core/ExamSession.h"
#include "client/core/tests/Ticks.h"
#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/db/Val.h"
#include "common/protocol/Answers.h"
#include "server/service/tests/ServiceFixture.h"

namespace vm {
namespace {

using test::Ticks;

// Runs the real exam service through ServiceFixture, which also provides server.mdb and its
// examinee rows.
class ExamSessionServiceTest : public test::ServiceFixture {
protected:
    bool Login(ExamSession& session, const std::string& seat, const std::string& name) {
        return session.Login(0x7F000001, name, seat);
    }
    // The fields of an examinee's row in server.mdb.
    std::map<std::string, std::string> StoredRow(const std::string& seat) {
        // Returns an empty map when the query fails or the seat has no row, so at() on a column
        // then throws in the test.
        std::map<std::string, std::string> row;
        CADOConn db;
        db.OpenConnection(kServerDb);
        auto rows = db.QueryRows("select * from examinee where 座位号=?", kServerDb, {seat});
        if (!rows->IsOpen() || rows->IsEOF()) return row;
        for (const char* column : {kColScore, kColTimeUsed, kColHandInTime, kColStatus})
            row[column] = rows->IsNull(column) ? "<null>" : rows->GetCollect(column);
        db.CloseConnection();
        return row;
    }
};

TEST_F(ExamSessionServiceTest, FormalExamEndsWithTheResultStoredInServerDb) {
    // Every question of a type has the same answer and points, so the total
    // of the answers below is known whatever the draw: 9 x 3 + 4 x 2 + 3 x 4.
    Execute("update question set 分值='3' where 题型='单选题'");
    Execute("update question set 答案='B' where 题型='判断题'");
    Execute("update question set 答案='AC', 分值='4' where 题型='多选题'");
    // A unified paper with an exam name, so RandomPaper is false and ExamName comes back as given.
    OpenAndStart(Settings("统一卷", "期末考试"));
    ExamSession session(Port());
    ASSERT_TRUE(Login(session, "3", "王五"));
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(session.TimeLimit(), "60");
    EXPECT_EQ(session.ExamName(), "期末考试");
    EXPECT_FALSE(session.RandomPaper());
    const TypeCounts counts = session.CountTypes();
    EXPECT_EQ(counts.single, 10);
    EXPECT_EQ(counts.trueFalse, 5);
    EXPECT_EQ(counts.multiple, 5);
    // WaitForStatus gives the service time to write the status into server.mdb before it is
    // compared.
    ASSERT_TRUE(WaitForStatus("3", kStatusLoggedIn));

    ASSERT_TRUE(session.Start(ExamKind::Formal));
    ASSERT_TRUE(WaitForStatus("3", kStatusAnswering));
    EXPECT_TRUE(session.Heartbeat());

    // The first of each type answered wrongly, the second multiple-choice
    // question with one box only (no answer), all others correctly.
    const int n = session.QuestionCount();
    ASSERT_EQ(n, 20);
    const std::map<std::string, std::vector<std::string>> answers = {
        {kTypeSingle, {"B", "A"}}, {kTypeTrueFalse, {"A", "B"}}, {kTypeMultiple, {"ACD", "A", "AC"}}};
    std::map<std::string, std::size_t> seen;
    for (int i = 1; i <= n; ++i) {
        const auto q = session.Question(i);
        ASSERT_TRUE(q);
        const auto& list = answers.at(q->type);
        // seen counts the questions of each type met so far, and min keeps every later question on
        // the last entry of its list. This gives one wrong answer per type, a single box for the
        // second multiple-choice question, and correct letters after that.
        const std::string letters = list[std::min(seen[q->type]++, list.size() - 1)];
        ASSERT_NE(session.SaveAnswer(i, Ticks(letters)), SaveResult::Failed);
    }
    // 95 ticks make 95 seconds used, which server.mdb keeps as 00:01:35.
    for (int t = 0; t < 95; ++t) session.CountdownTick();

    messages.QueueAnswer(MsgAnswer::Yes);  // "您确定要交卷!"
    messages.QueueAnswer(MsgAnswer::Yes);  // review
    ASSERT_EQ(session.ConfirmHandIn(), HandInOutcome::Review);
    const auto report = *session.LastHandIn();
    EXPECT_EQ(report.total, 47);
    EXPECT_EQ(report.scoreText, "47");
    EXPECT_EQ(report.secondsUsed, 95);
    ASSERT_TRUE(WaitForStatus("3", kStatusDone));

    const auto row = StoredRow("3");
    EXPECT_EQ(row.at(kColScore), report.scoreText);
    EXPECT_EQ(row.at(kColTimeUsed), "00:01:35");
    EXPECT_EQ(row.at(kColHandInTime), report.handInTime);
    EXPECT_EQ(row.at(kColStatus), kStatusDone);

    // The sleep gives the service time to act on anything that might still arrive before the
    // status is read again.
    session.Teardown();  // in review: nothing more is sent
    EXPECT_EQ(session.QuestionCount(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(RowOf("3").status, kStatusDone);
}

// A random paper with no exam name allows the mock exam, and its hand-in leaves no result to
// store.
TEST_F(ExamSessionServiceTest, MockExamLeavesNoResult) {
    OpenAndStart(Settings("随机卷", ""));
    ExamSession session(Port());
    ASSERT_TRUE(Login(session, "2", "李四"));
    EXPECT_TRUE(session.RandomPaper());
    EXPECT_EQ(session.ExamName(), "");
    ASSERT_TRUE(session.Start(ExamKind::Mock));
    ASSERT_TRUE(WaitForStatus("2", kStatusAnswering));
    messages.QueueAnswer(MsgAnswer::Yes);  // review
    ASSERT_EQ(session.HandIn(), HandInOutcome::Review);
    // Answering ended: the status is cleared and nothing is stored.
    ASSERT_TRUE(WaitForStatus("2", ""));
    session.Teardown();
    // No status event ever reached done, not only the final state of the row.
    for (const auto& e : Events()) EXPECT_NE(e.values.status, kStatusDone);
    const auto row = StoredRow("2");
    EXPECT_EQ(row.at(kColScore), "<null>");
    EXPECT_EQ(row.at(kColStatus), "<null>");
}

TEST_F(ExamSessionServiceTest, RefusedLoginsShowTheServiceTextVerbatim) {
    OpenAndStart();
    ExamSession first(Port());
    ASSERT_TRUE(Login(first, "1", "张三"));
    struct Case {
        std::string seat, name;
        std::string_view refusal;
    };
    // Seat 1 is held by the first session. Seat 8 is expected to be refused as already done. Seat
    // 2 with a wrong name is refused as a wrong seat or name.
    const Case cases[] = {
        {"1", "张三", proto::kRefusalAlreadyLoggedIn},
        {"8", "冯一", proto::kRefusalExamDone},
        {"2", "张三", proto::kRefusalWrongSeatOrName},
    };
    for (const auto& c : cases) {
        messages.Clear();
        ExamSession session(Port());
        EXPECT_FALSE(Login(session, c.seat, c.name));
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u) << c.seat;
        EXPECT_EQ(shown[0].text, c.refusal);
        EXPECT_EQ(shown[0].caption, "提示");
    }
}

TEST_F(ExamSessionServiceTest, HeartbeatFailsOnceTheServiceIsGone) {
    OpenAndStart();
    ExamSession session(Port());
    ASSERT_TRUE(Login(session, "4", "赵六"));
    ASSERT_TRUE(session.Start(ExamKind::Formal));
    ASSERT_TRUE(session.Heartbeat());
    // Once the service stops, a heartbeat fails when the closed connection is noticed. Up to 200
    // tries, 10 ms apart, allow about 2 s for that, and exactly one message must be shown.
    service->Stop();
    bool alive = true;
    for (int i = 0; i < 200 && alive; ++i) {
        alive = session.Heartbeat();
        if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(alive);
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "发送心跳包失败，将退出程序！");
    EXPECT_EQ(shown[0].caption, "提示");
}

}  // namespace
}  // namespace vm

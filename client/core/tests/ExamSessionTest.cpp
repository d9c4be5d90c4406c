// The exam session against a scripted loopback server and a real client.mdb.
#include "client/core/ExamSession.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "client/core/PaperStore.h"
#include "client/core/tests/FakeService.h"
#include "client/core/tests/Ticks.h"
#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/text/WireCodec.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::FakeService;
using test::Ticks;

// Converts UTF-8 to the wire encoding and dereferences the result, so each string passed here must
// be convertible.
std::string Wire(const std::string& utf8) { return *Utf8ToWire(utf8); }

// A question with a fixed stem and options A and B. An empty c or d is stored as null in
// client.mdb.
proto::PaperQuestion Q(std::string type, std::string answer, std::string points,
                       std::string c = "选项C", std::string d = "选项D") {
    return {type, "题干", answer, points, "选项A", "选项B", c, d};
}

// The paper text as the service sends it, in the wire encoding. A build failure is reported with
// its error text.
std::string PaperPayload(const proto::Paper& paper) {
    auto text = proto::BuildPaperText(paper);
    EXPECT_TRUE(text) << text.error();
    return Wire(*text);
}

// A session against a fake service that answers the login with `answer` and
// hands out `paper`, then records everything until the client closes.
struct Exam {
    // server is declared before session, so it is constructed first and its port exists when the
    // session is given it.
    Exam(const std::string& answer, const proto::Paper& paper,
         std::function<void(FakeService::Peer&)> afterPaper = {})
        : server(test::ServeLogin(Wire(answer), PaperPayload(paper), std::move(afterPaper))),
          session(server.Port()) {}

    bool Login(const std::string& seat = "12", const std::string& name = "张三") {
        return session.Login(FakeService::Loopback(), name, seat);
    }
    // Request codes (100: heartbeat) the server received, after the client
    // has gone and the server has ended.
    std::vector<int> Codes() {
        // Teardown closes the client side, which ends the server's recording so that Join returns
        // and the list is complete.
        session.Teardown();
        server.Join();
        std::vector<int> codes;
        for (const auto& f : server.Received())
            codes.push_back(f.type == proto::kHeartbeat ? 100 : f.Code());
        return codes;
    }
    // The hand-in request's payload without its first two bytes, decoded back to UTF-8. Empty when
    // no hand-in request arrived.
    std::string HandInText() {
        session.Teardown();
        server.Join();
        for (const auto& f : server.Received())
            if (f.type == proto::kClientRequest && f.Code() == proto::kRequestHandIn)
                return *WireToUtf8(f.payload.substr(2));
        return {};
    }

    FakeService server;  // outlives the session, which closes the connection first
    ExamSession session;
};

// The server resets the connection after the start of answering; the
// client's next send fails once the reset has arrived.
auto AbortAfterStart() {
    return [](FakeService::Peer& p) {
        p.Read();
        p.Abort();
    };
}
void WaitForReset(FakeService& server) {
    // Join waits until the script has aborted. The pause gives the reset time to reach the client
    // before the test sends again.
    server.Join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Heartbeats until one fails (the server has gone).
bool HeartbeatUntilFailure(ExamSession& session) {
    // At most 200 tries, 10 ms apart, about 2 s in all. Returns false when every heartbeat
    // succeeded.
    for (int i = 0; i < 200; ++i) {
        if (!session.Heartbeat()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The bool is the paper's random flag: false for a formal paper, true for a random one.
proto::Paper Formal(std::vector<proto::PaperQuestion> qs) { return {false, std::move(qs)}; }
proto::Paper Random(std::vector<proto::PaperQuestion> qs) { return {true, std::move(qs)}; }

class ExamSessionTest : public test::TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        // Each test starts from fresh copies of the shipped databases, so client.mdb has its
        // question table.
        CopyShippedDatabases();
    }
    std::vector<Message> Shown() { return messages.Messages(); }
    std::vector<std::string> ShownTexts() {
        std::vector<std::string> texts;
        for (const auto& m : messages.Messages()) texts.push_back(m.text);
        return texts;
    }
    long StoredRows() {
        CADOConn db;
        db.OpenConnection(kClientDb);
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        // The number of rows in table question, used to see whether a paper is stored.
        return rows->RecordCount();
    }
    // 答题 of every row of client.mdb ("<null>" when unanswered).
    std::vector<std::string> StoredAnswers() {
        std::vector<std::string> answers;
        CADOConn db;
        db.OpenConnection(kClientDb);
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        for (; !rows->IsEOF(); rows->MoveNext())
            answers.push_back(rows->IsNull(kColReply) ? "<null>" : rows->GetCollect(kColReply));
        db.CloseConnection();
        return answers;
    }
    void RunSql(const std::string& sql) {
        CADOConn db;
        db.OpenConnection(kClientDb);
        // Changes client.mdb behind the session's back, for example to break the stored answers
        // before a hand-in.
        ASSERT_TRUE(db.ExecuteStatement(sql, kClientDb)) << sql;
        db.CloseConnection();
    }
};

// The answer's text up to the first | is the time limit, and everything after it is the exam name,
// further | included. The login request carries the seat, |, then the name in the wire encoding,
// and the confirmation follows as the second message.
TEST_F(ExamSessionTest, LoginConversationKeepsSettingsAndConfirmsWithTheLoginLength) {
    struct Case {
        std::string answer, limit, examName;
    };
    const Case cases[] = {
        {"60|", "60", ""},
        {"45|期末|补考", "45", "期末|补考"},
        {"90|" + std::string(300, 'x'), "90", std::string(300, 'x')},  // long answer read whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 20));
        Exam exam(c.answer, Formal({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login("12", "张三"));
        EXPECT_EQ(exam.session.Stage(), SessionStage::NotStarted);
        EXPECT_EQ(exam.session.TimeLimit(), c.limit);
        EXPECT_EQ(exam.session.TimeLimitText(), "答题时限:" + c.limit + "分钟");
        EXPECT_EQ(exam.session.ExamName(), c.examName);
        EXPECT_EQ(exam.session.QuestionCount(), 1);  // the paper after the answer is intact
        exam.session.Teardown();
        exam.server.Join();
        const auto bytes = exam.server.ReceivedBytes();
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], std::string("\x65\x00\x09\x00\x00\x00" "12|", 9) + Wire("张三"));
        EXPECT_EQ(bytes[1], std::string("\x65\x00\x09\x00\x01\x00", 6) + std::string(7, '\0'));
    }
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ExamSessionTest, RefusalIsShownVerbatimAndNotConfirmed) {
    // Every refusal text, whether the session knows it or not, is shown exactly as it arrived, and
    // the session stays logged out.
    for (auto refusal : {proto::kRefusalWrongSeatOrName, proto::kRefusalAlreadyLoggedIn,
                         proto::kRefusalExamDone, proto::kRefusalDisconnected,
                         std::string_view("别的拒绝理由")}) {
        messages.Clear();
        Exam exam(std::string(refusal), Formal({}));
        EXPECT_FALSE(exam.Login());
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, refusal);
        EXPECT_EQ(shown[0].caption, "提示");
        EXPECT_EQ(exam.session.Stage(), SessionStage::NotLoggedIn);
        EXPECT_EQ(exam.Codes(), (std::vector<int>{0}));  // no confirmation, nothing else
    }
}

// Each script breaks the conversation at a different point, and the single message names the step
// that was waiting: the login answer or the paper. The 300 ms reply time-out keeps the silent
// cases well under the 10 s bound.
TEST_F(ExamSessionTest, FailedConversationShowsWhereItFailed) {
    using Script = FakeService::Script;
    struct Case {
        const char* what;
        Script script;
        std::string expected;
    };
    const Case cases[] = {
        {"closed before the login answer",
         [](FakeService::Peer& p) { p.Read(); p.Close(); }, "接收登录应答失败！"},
        {"closed while the client waits for the paper",
         [](FakeService::Peer& p) {
             p.Read();
             p.Send(proto::EncodeHeader(proto::kLoginAnswer, 3) + "60|");
             p.Read();
             p.Close();
         },
         "接收试卷失败！"},
        // A server that goes silent: the client gives up after its time-out.
        {"silent after the login", [](FakeService::Peer& p) { p.ReadUntilClosed(); }, "接收登录应答失败！"},
        {"silent after the confirmation",
         [](FakeService::Peer& p) {
             p.Read();
             p.Send(proto::EncodeHeader(proto::kLoginAnswer, 3) + "60|");
             p.ReadUntilClosed();
         },
         "接收试卷失败！"},
        {"paper cut off and then silent",
         [](FakeService::Peer& p) {
             p.Read();
             p.Send(proto::EncodeHeader(proto::kLoginAnswer, 3) + "60|");
             p.Read();
             // The header announces 100 payload bytes but only 2 follow before the server goes
             // silent, so the paper read can only end by time-out.
             p.Send(proto::EncodeHeader(proto::kPaperMessage, 100) + "0{");
             p.ReadUntilClosed();
         },
         "接收试卷失败！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        FakeService server(c.script);
        ConnectionOptions options;
        options.port = server.Port();
        options.replyTimeout = std::chrono::milliseconds(300);
        ExamSession session(options);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(session.Login(FakeService::Loopback(), "张三", "12"));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.expected);
        EXPECT_EQ(shown[0].caption, "提示");
        EXPECT_EQ(session.Stage(), SessionStage::NotLoggedIn);
    }

    // Nothing listens.
    messages.Clear();
    std::uint16_t port = 0;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = a.local_endpoint().port();
    }
    // The port was freed when its acceptor was destroyed, so the connect is refused and the
    // connection message is shown.
    ExamSession session(port);
    EXPECT_FALSE(session.Login(FakeService::Loopback(), "张三", "12"));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, "服务器未开启，或连接服务器失败！");
}

TEST_F(ExamSessionTest, LoginTextOverTheRequestRoomIsRefusedBeforeAnythingIsSent) {
    FakeService server([](FakeService::Peer& p) { p.ReadUntilClosed(); });
    {
        ExamSession session(server.Port());
        std::string name;
        // Each 张 is 2 wire bytes. Twenty-eight of them make 56, and with "12|" the text is 59
        // bytes, one more than the 58 a request may hold.
        for (int i = 0; i < 28; ++i) name += "张";  // "12|" + 56 bytes = 59 bytes
        EXPECT_FALSE(session.Login(FakeService::Loopback(), name, "12"));
    }
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("59"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].caption, "提示");
    // Nothing reached the server, not even part of the login.
    server.Finish();
    EXPECT_TRUE(server.Received().empty());
}

// A paper the window cannot use fails the login, after "answering ended"
// has freed the seat; any other paper is read, however it is formed.
TEST_F(ExamSessionTest, UnusablePaperEndsTheLoginAfterFreeingTheSeat) {
    std::string records;
    // 191 records, one more than the 190 questions the grid can hold.
    for (int i = 0; i < 191; ++i) records += "{单选题|s|A|1|a|b|c|d}";
    struct Case {
        const char* what;
        std::string payload;
        std::string seat;
        std::string message;  // empty: the login succeeds
    };
    const Case cases[] = {
        {"191 questions", Wire("0" + records), "12", "接收试卷失败！\n试卷共 191 题，超过 190 题"},
        {"not GB18030", std::string("0{\x81", 3), "12", "接收试卷失败！\n试卷含有无法识别的字符"},
        // 40 digits of seat leave no room for score, seconds and time in 58 bytes.
        {"seat too long for the hand-in", Wire("0{单选题|s|A|1|a|b|c|d}"), std::string(40, '1'),
         "座位号过长，无法提交成绩，不能参加考试！"},
        {"flag 2 and a record without separators", Wire("2{单选题|s|A|5|a|b}"), "12", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        FakeService server(test::ServeLogin(Wire("60|"), c.payload));
        ExamSession session(server.Port());
        const bool ok = session.Login(FakeService::Loopback(), "张三", c.seat);
        if (c.message.empty()) {
            ASSERT_TRUE(ok);
            // Flag 2 reads as a random paper. A record with only two options puts the first into A
            // and the last into D, leaving B and C empty.
            EXPECT_TRUE(session.RandomPaper());
            const auto q = session.Question(1);
            ASSERT_TRUE(q);
            EXPECT_EQ(q->options, (std::array<std::string, 4>{"a", "", "", "b"}));
            session.Teardown();
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(ShownTexts(), std::vector<std::string>{c.message});
            // The unusable paper leaves no rows in client.mdb.
            EXPECT_EQ(StoredRows(), 0);
        }
        server.Join();
        std::vector<int> codes;
        for (const auto& f : server.Received()) codes.push_back(f.Code());
        // A failed paper still sends code 5 after the confirmation; the successful case sends it
        // from its teardown.
        EXPECT_EQ(codes, (std::vector<int>{0, 1, 5}));
    }
}

TEST_F(ExamSessionTest, PaperStoreKeepsOnePaperWithNullsAndNoReferenceAnswers) {
    // A paper of the flag alone stores nothing, and empties what was there.
    ASSERT_TRUE(StorePaper(Formal({Q(kTypeSingle, "A", "5")})));
    ASSERT_EQ(StoredRows(), 1);
    auto empty = StorePaper(Random({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->random);
    EXPECT_TRUE(empty->referenceAnswers.empty());
    EXPECT_EQ(StoredRows(), 0);

    // Empty options C and D are null; the reference answers stay in memory.
    auto stored = StorePaper(Formal({Q(kTypeSingle, "QREFONE", "5"),
                                     Q(kTypeTrueFalse, "QREFTWO", "2.5", "", "")}));
    // The reference answers are distinctive markers, so the raw bytes of every file can be
    // searched for them below.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->referenceAnswers, (std::vector<std::string>{"QREFONE", "QREFTWO"}));
    {
        CADOConn db;
        db.OpenConnection(kClientDb);
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        ASSERT_EQ(rows->RecordCount(), 2);
        EXPECT_EQ(rows->GetCollect(kColNumber), "1");
        // Row 1 was given a non-empty C, row 2 an empty C and D, and no row has an examinee answer
        // yet.
        EXPECT_FALSE(rows->IsNull(kColC));
        EXPECT_TRUE(rows->IsNull(kColReply));
        rows->MoveNext();
        EXPECT_EQ(rows->GetCollect(kColNumber), "2");
        EXPECT_EQ(rows->GetCollect(kColType), "判断题");
        EXPECT_EQ(rows->GetCollect(kColPoints), "2.5");
        EXPECT_TRUE(rows->IsNull(kColC));
        EXPECT_TRUE(rows->IsNull(kColD));
        // No column of the table is the reference answer column.
        for (const auto& column : rows->Columns()) EXPECT_NE(column, kColAnswer);
        db.CloseConnection();
    }
    // Not in the file, nor in any file beside it (journal, WAL).
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
        // Only regular files are read, each one whole as raw bytes.
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("QREF"), std::string::npos) << entry.path();
    }
}

// Kept means nothing was written and the earlier state stayed, because a single box on a
// multiple-choice question, or nothing ticked, is no answer. NotAllowed comes before the start.
// Failed comes for a question that does not exist or for a client.mdb that has gone.
TEST_F(ExamSessionTest, SavingTellsNotAllowedFromFailedAndKeepsEarlierAnswers) {
    Exam exam("60|", Formal({Q(kTypeSingle, "B", "5"), Q(kTypeMultiple, "AC", "5"),
                              Q(kTypeMultiple, "BD", "5")}));
    ASSERT_TRUE(exam.Login());
    EXPECT_EQ(exam.session.SaveAnswer(1, Ticks("A")), SaveResult::NotAllowed);  // not started
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    EXPECT_EQ(exam.session.SaveAnswer(2, Ticks("AC")), SaveResult::Saved);
    EXPECT_EQ(exam.session.SaveAnswer(2, Ticks("B")), SaveResult::Kept);  // one box: AC stays
    EXPECT_EQ(exam.session.SaveAnswer(3, Ticks("D")), SaveResult::Kept);  // stays unanswered
    EXPECT_EQ(exam.session.SaveAnswer(1, Ticks("")), SaveResult::Kept);
    // A rejected answer clears nothing: question 1 is still null and question 2 still AC.
    EXPECT_EQ(StoredAnswers(), (std::vector<std::string>{"<null>", "AC", "<null>"}));
    EXPECT_EQ(exam.session.SaveAnswer(1, Ticks("C")), SaveResult::Saved);
    EXPECT_EQ(exam.session.AnsweredNumbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(exam.session.SaveAnswer(4, Ticks("A")), SaveResult::Failed);  // no such question
    std::filesystem::remove(Dir() / kClientDb);
    EXPECT_EQ(exam.session.SaveAnswer(1, Ticks("A")), SaveResult::Failed);
    messages.Clear();  // the opening failure's own message
}

// Totals 0, 85, 85.5 and 92.5 as score texts, both in the report and in the
// hand-in request the server receives.
TEST_F(ExamSessionTest, HandInScoresExactMatchesAndReportsTheScoreText) {
    struct Case {
        std::vector<std::pair<int, std::string>> answers;
        std::string scoreText;
    };
    const Case cases[] = {
        {{}, "0"},
        {{{1, "A"}, {2, "B"}, {4, "ACD"}}, "85"},  // 2 and 4 are wrong
        {{{1, "A"}, {2, "A"}}, "85.5"},
        {{{1, "A"}, {2, "A"}, {3, "B"}, {4, "AC"}}, "92.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scoreText);
        messages.Clear();
        // The questions are worth 85, 0.5, 3 and 4 points, with reference answers A, A, B and AC.
        // The second case scores 85 because 2 and 4 are wrong; the third adds 0.5 for 85.5; all
        // correct give 85 + 0.5 + 3 + 4 = 92.5. A whole total is written without decimals.
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "85"), Q(kTypeTrueFalse, "A", "0.5"),
                                 Q(kTypeTrueFalse, "B", "3"), Q(kTypeMultiple, "AC", "4")}));
        ASSERT_TRUE(exam.Login("7"));
        ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
        for (const auto& [n, letters] : c.answers)
            ASSERT_EQ(exam.session.SaveAnswer(n, Ticks(letters)), SaveResult::Saved);
        messages.QueueAnswer(MsgAnswer::Yes);  // review
        EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Review);
        EXPECT_EQ(exam.session.Stage(), SessionStage::Review);
        const auto& report = exam.session.LastHandIn();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->scoreText, c.scoreText);
        // With review chosen, exactly one message was shown: the score notice together with the
        // review question.
        EXPECT_EQ(report->noticeText, "您这次考试得分为：" + c.scoreText + "分，");
        EXPECT_TRUE(std::regex_match(report->handInTime,
                                     std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, report->noticeText + "\n\n是否进入考试查看窗口？");
        EXPECT_EQ(shown[0].caption, "考试系统提示");
        // Login, confirmation, start and hand-in; choosing review sends no end.
        EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 3}));
        // The hand-in text is the seat, the score, the seconds used (0, since no tick ran) and the
        // hand-in time, joined by |.
        EXPECT_EQ(exam.HandInText(), "7|" + c.scoreText + "|0|" + report->handInTime);
    }
}

TEST_F(ExamSessionTest, HandInSavesTheAnswerOnScreen) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "C", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    // HandIn first saves what the screen shows: C for question 2, which is its reference answer,
    // so the score is 5.
    exam.session.SetShownAnswerSource([] { return ShownAnswer{2, Ticks("C")}; });
    messages.QueueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(exam.session.HandIn(), HandInOutcome::Review);
    EXPECT_EQ(exam.session.LastHandIn()->scoreText, "5");
    // Only question 2 was saved; question 1 stays null.
    EXPECT_EQ(StoredAnswers(), (std::vector<std::string>{"<null>", "C"}));
    // In review nothing is saved any more.
    EXPECT_EQ(exam.session.SaveAnswer(1, Ticks("A")), SaveResult::NotAllowed);
    EXPECT_EQ(StoredAnswers(), (std::vector<std::string>{"<null>", "C"}));
}

// Answers that cannot be read, or rows that are not the paper received, are
// never scored as 0: the hand-in fails and the exam goes on.
TEST_F(ExamSessionTest, UnreadableAnswersFailTheHandInInsteadOfScoringZero) {
    // A missing row, two rows numbered 1, and a missing table each leave answers that cannot be
    // matched to the paper received.
    const std::string breakages[] = {
        "delete from question where 编号=2",
        "update question set 编号=1",
        "drop table question",
    };
    for (const auto& sql : breakages) {
        SCOPED_TRACE(sql);
        messages.Clear();
        CopyShippedDatabases();
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "C", "5")}));
        ASSERT_TRUE(exam.Login());
        ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
        RunSql(sql);
        EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Failed);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{"读取答案失败，无法提交成绩！"});
        EXPECT_EQ(exam.session.Stage(), SessionStage::Started);
        // No report is kept for the failed hand-in.
        EXPECT_FALSE(exam.session.LastHandIn());
        // The heartbeat goes on after the failed hand-in.
        EXPECT_TRUE(exam.session.HeartbeatRunning());
        EXPECT_TRUE(exam.session.Heartbeat());
        const auto codes = exam.Codes();
        // No hand-in request (3) went out; after the heartbeat there is only the teardown's end
        // (5).
        EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 100, 5}));
    }
}

TEST_F(ExamSessionTest, HeartbeatOnlyWhileAnswering) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    EXPECT_TRUE(exam.session.Heartbeat());  // before the start: nothing is sent
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    EXPECT_TRUE(exam.session.Heartbeat());
    messages.QueueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(exam.session.HandIn(), HandInOutcome::Review);
    EXPECT_TRUE(exam.session.Heartbeat());  // after the hand-in: nothing
    exam.session.Teardown();
    EXPECT_TRUE(exam.session.Heartbeat());  // a connection closed on purpose is no failure
    // Exactly one heartbeat went out, the one sent while answering.
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 100, 3}));
    // The score notice still appears, with 0 because nothing was answered.
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"您这次考试得分为：0分，\n\n是否进入考试查看窗口？"});
}

// Time up in two steps: the tick that reaches zero only says so (the window
// shows 00:00:00); the notice and the hand-in follow in ForceHandIn, once.
TEST_F(ExamSessionTest, OneMinuteExamReachesZeroThenHandsInOnce) {
    // "1|" gives one minute, which is 60 ticks. The first tick shows 59 seconds left, ticks 2 to
    // 59 are not time-up, and the 60th reaches zero.
    Exam exam("1|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    std::vector<std::tuple<std::string, std::string, int>> notices;
    exam.session.SetTimedNotice([&](const std::string& text, const std::string& caption, int s) {
        notices.emplace_back(text, caption, s);
        EXPECT_TRUE(exam.session.Heartbeat());  // heartbeats go on during the notice
    });
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    EXPECT_EQ(exam.session.ForceHandIn(), HandInOutcome::NotAllowed);  // time is not up
    auto first = exam.session.CountdownTick();
    EXPECT_TRUE(first.counted);
    EXPECT_EQ(first.countdownText, "倒计时：00:00:59");
    for (int tick = 2; tick < 60; ++tick) ASSERT_FALSE(exam.session.CountdownTick().timeUp) << tick;
    auto last = exam.session.CountdownTick();
    EXPECT_EQ(last.countdownText, "倒计时：00:00:00");
    EXPECT_TRUE(last.timeUp);
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(exam.session.CountdownRunning());
    EXPECT_FALSE(exam.session.CountdownTick().counted);  // stopped at zero

    messages.QueueAnswer(MsgAnswer::No);  // no review
    EXPECT_EQ(exam.session.ForceHandIn(), HandInOutcome::Exit);
    ASSERT_EQ(notices.size(), 1u);
    // The notice goes through the timed-notice callback, with its text, its caption and 10, and
    // not through the message sink.
    EXPECT_EQ(notices[0], std::make_tuple(std::string("考试时间到，强制交卷!"), std::string("提醒"), 10));
    EXPECT_EQ(exam.session.ForceHandIn(), HandInOutcome::NotAllowed);  // one forced hand-in only
    EXPECT_EQ(notices.size(), 1u);
    // The forced hand-in stops the heartbeat.
    EXPECT_FALSE(exam.session.HeartbeatRunning());
    // Sixty ticks ran, so 60 seconds were used.
    EXPECT_EQ(exam.session.LastHandIn()->secondsUsed, 60);
    // Declining the review runs the exit: the teardown then ends the answering.
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 100, 3, 5}));
    // The hand-in text carries score 0 and 60 seconds used.
    EXPECT_NE(exam.HandInText().find("|0|60|"), std::string::npos) << exam.HandInText();
}

// 90 minutes are 5400 s. After one tick 5399 s are left, which is 1 h 29 min 59 s.
TEST_F(ExamSessionTest, NinetyMinutesShowOneTwentyNineFiftyNine) {
    Exam exam("90|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    EXPECT_EQ(exam.session.CountdownTick().countdownText, "倒计时：01:29:59");
}

// A sink that lets the countdown tick while a question is open, then answers.
class TickingSink : public IMessageSink {
public:
    // Stands in for the message box. While a message is open it tries five countdown ticks and
    // counts those that took effect. It then answers a yes/no question with the given answer and
    // any other message with Ok.
    TickingSink(ExamSession& session, MsgAnswer answer) : session_(session), answer_(answer) {}
    MsgAnswer Show(const Message& message) override {
        texts.push_back(message.text);
        for (int i = 0; i < 5; ++i) counted += session_.CountdownTick().counted;
        return message.buttons == MsgButtons::YesNo ? answer_ : MsgAnswer::Ok;
    }
    std::vector<std::string> texts;
    int counted = 0;

private:
    ExamSession& session_;
    MsgAnswer answer_;
};

TEST_F(ExamSessionTest, CountdownStandsWhileTheHandInQuestionIsOpenAndResumesOnNo) {
    Exam exam("1|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    // Three ticks leave 57 s.
    for (int i = 0; i < 3; ++i) exam.session.CountdownTick();
    {
        TickingSink sink(exam.session, MsgAnswer::No);
        ScopedMessageSink scope(&sink);
        EXPECT_EQ(exam.session.ConfirmHandIn(), HandInOutcome::NotConfirmed);
        EXPECT_EQ(sink.texts, std::vector<std::string>{"您确定要交卷!"});
        // None of the five ticks tried while the question was open took effect.
        EXPECT_EQ(sink.counted, 0);
    }
    EXPECT_TRUE(exam.session.CountdownRunning());
    // After No the countdown resumes, and the fourth counted tick leaves 56 s.
    EXPECT_EQ(exam.session.CountdownTick().countdownText, "倒计时：00:00:56");
    // Declining the hand-in sends nothing; only the teardown's end follows the start.
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 5}));
}

// The forced hand-in's report fails: the countdown stays at zero, a No to
// the hand-in question does not restart it, and the notice never returns by
// itself; "交卷" hands in.
TEST_F(ExamSessionTest, FailedForcedHandInLeavesTheCountdownAtZero) {
    // The server resets the connection after the start, so the forced hand-in's report cannot be
    // sent.
    Exam exam("1|", Formal({Q(kTypeSingle, "A", "5")}), AbortAfterStart());
    ASSERT_TRUE(exam.Login());
    int notices = 0;
    exam.session.SetTimedNotice([&](const std::string&, const std::string&, int) { ++notices; });
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    WaitForReset(exam.server);
    for (int i = 0; i < 60; ++i) exam.session.CountdownTick();
    // The notice is still shown once, before the failed send.
    EXPECT_EQ(exam.session.ForceHandIn(), HandInOutcome::Failed);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"发送交卷状态失败，无法提交成绩！"});
    messages.QueueAnswer(MsgAnswer::No);
    EXPECT_EQ(exam.session.ConfirmHandIn(), HandInOutcome::NotConfirmed);
    // A No resumes a running countdown, as the previous test shows, but one stopped at zero stays
    // stopped.
    EXPECT_FALSE(exam.session.CountdownRunning());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(exam.session.CountdownTick().counted);
    // Ticks have no effect, and the remaining time stays at zero.
    EXPECT_EQ(exam.session.RemainingSeconds(), 0);
    EXPECT_EQ(exam.session.ForceHandIn(), HandInOutcome::NotAllowed);
    EXPECT_EQ(notices, 1);
    // The exam stays started, so 交卷 can still be pressed.
    EXPECT_EQ(exam.session.Stage(), SessionStage::Started);
}

TEST_F(ExamSessionTest, FormalExamRequestsByTheChoiceAfterTheHandIn) {
    struct Case {
        MsgAnswer review;
        HandInOutcome outcome;
        std::vector<int> codes;
    };
    // Review sends login, confirmation, start and hand-in only; exit, chosen by No, also sends the
    // end (5).
    const Case cases[] = {
        {MsgAnswer::Yes, HandInOutcome::Review, {0, 1, 2, 3}},
        {MsgAnswer::No, HandInOutcome::Exit, {0, 1, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login());
        ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
        messages.QueueAnswer(MsgAnswer::Yes);  // "您确定要交卷!"
        messages.QueueAnswer(c.review);
        EXPECT_EQ(exam.session.ConfirmHandIn(), c.outcome);
        // InReview is true only when review was chosen.
        EXPECT_EQ(exam.session.InReview(), c.review == MsgAnswer::Yes);
        EXPECT_EQ(exam.Codes(), c.codes);
    }
}

TEST_F(ExamSessionTest, MockExamNeedsARandomPaperAndSendsOnlyStartAndEnd) {
    {
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login());
        // A formal paper refuses the mock exam with a message and leaves the session not started.
        EXPECT_FALSE(exam.session.Start(ExamKind::Mock));
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, "非随机试卷，不能进行模拟考试！");
        EXPECT_EQ(Shown()[0].caption, "提示");
        EXPECT_EQ(exam.session.Stage(), SessionStage::NotStarted);
        EXPECT_FALSE(exam.session.HeartbeatRunning());
        // Nothing went out for the refused start: only the teardown's code 5.
        EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 5}));
    }
    {
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login());
        // The same formal paper is still accepted for a formal start after a fresh login.
        EXPECT_TRUE(exam.session.Start(ExamKind::Formal));  // the same paper, formally
    }
    for (auto review : {MsgAnswer::Yes, MsgAnswer::No}) {
        Exam exam("60|", Random({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login());
        ASSERT_TRUE(exam.session.Start(ExamKind::Mock));
        ASSERT_EQ(exam.session.SaveAnswer(1, Ticks("A")), SaveResult::Saved);
        messages.QueueAnswer(review);
        // Whatever the review choice, the mock hand-in is scored locally (5 for the correct A) and
        // sends no hand-in request. Only the start (2) and the end (5) follow the login.
        exam.session.HandIn();
        EXPECT_EQ(exam.session.LastHandIn()->scoreText, "5");
        // The mock hand-in stops the heartbeat too.
        EXPECT_FALSE(exam.session.HeartbeatRunning());
        EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 5}));
    }
}

TEST_F(ExamSessionTest, ReviewAnswersOnlyInReview) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "B", "5"),
                              Q(kTypeTrueFalse, "A", "5", "", ""), Q(kTypeMultiple, "AC", "5"),
                              Q(kTypeMultiple, "BD", "5")}));
    ASSERT_TRUE(exam.Login());
    const auto counts = exam.session.CountTypes();
    EXPECT_EQ(counts.single, 2);
    EXPECT_EQ(counts.trueFalse, 1);
    EXPECT_EQ(counts.multiple, 2);
    // Before the start there is no review item and no mark.
    EXPECT_FALSE(exam.session.Review(1));
    EXPECT_TRUE(exam.session.ReviewMarks().empty());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    exam.session.SaveAnswer(1, Ticks("A"));
    exam.session.SaveAnswer(2, Ticks("C"));
    exam.session.SaveAnswer(4, Ticks("AC"));
    EXPECT_FALSE(exam.session.Review(1));  // the reference answers stay hidden while answering
    EXPECT_TRUE(exam.session.ReviewMarks().empty());
    messages.QueueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(exam.session.HandIn(), HandInOutcome::Review);
    // Question 3 was never answered, so its stored answer reads as empty and counts as wrong.
    const ReviewItem first = *exam.session.Review(1), second = *exam.session.Review(2),
                     third = *exam.session.Review(3);
    EXPECT_EQ(std::tie(first.stored, first.reference, first.correct),
              std::make_tuple(std::string("A"), std::string("A"), true));
    EXPECT_EQ(std::tie(second.stored, second.reference, second.correct),
              std::make_tuple(std::string("C"), std::string("B"), false));
    EXPECT_EQ(std::tie(third.stored, third.reference, third.correct),
              std::make_tuple(std::string(""), std::string("A"), false));
    // One mark per question, in order: 1 and 4 are right, 2 is wrong, 3 and 5 are unanswered.
    // Questions 1 and 4 give 5 + 5, the score 10.
    EXPECT_EQ(exam.session.ReviewMarks(), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(exam.session.LastHandIn()->scoreText, "10");
}

TEST_F(ExamSessionTest, TeardownEndsTheAnsweringAndEmptiesClientDb) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "B", "5")}));
    ASSERT_TRUE(exam.Login());
    EXPECT_EQ(StoredRows(), 2);
    // Two reference answers are held in memory, one per stored row.
    EXPECT_EQ(exam.session.ReferenceAnswerCount(), 2u);
    exam.session.Teardown();
    exam.session.Teardown();  // a second close request changes nothing
    EXPECT_EQ(exam.session.Stage(), SessionStage::Ended);
    // Teardown empties both client.mdb and the reference answers in memory, and a later start is
    // refused.
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_EQ(exam.session.ReferenceAnswerCount(), 0u);
    EXPECT_FALSE(exam.session.Start(ExamKind::Formal));
    // Only one end (5) is sent, despite the two teardowns.
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 5}));
    EXPECT_TRUE(Shown().empty());
}

// A failed heartbeat is final: nothing is handed in afterwards, no second
// message follows, and the answers stay in client.mdb.
TEST_F(ExamSessionTest, FailedHeartbeatEndsTheExamAndKeepsTheAnswers) {
    Exam exam("1|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "B", "5")}), AbortAfterStart());
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    ASSERT_EQ(exam.session.SaveAnswer(1, Ticks("A")), SaveResult::Saved);
    WaitForReset(exam.server);
    // The time runs out; the heartbeat fails while the notice is open.
    bool failedInNotice = false;
    exam.session.SetTimedNotice([&](const std::string&, const std::string&, int) {
        failedInNotice = HeartbeatUntilFailure(exam.session);
    });
    // Sixty ticks end the one-minute time. ForceHandIn then opens the notice, in which heartbeats
    // run until one fails on the reset connection.
    for (int i = 0; i < 60; ++i) exam.session.CountdownTick();
    // The failed heartbeat has ended the session, so the forced hand-in is refused instead of
    // reporting.
    EXPECT_EQ(exam.session.ForceHandIn(), HandInOutcome::NotAllowed);
    EXPECT_TRUE(failedInNotice);
    EXPECT_EQ(exam.session.Stage(), SessionStage::Ended);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"发送心跳包失败，将退出程序！"});
    EXPECT_EQ(Shown()[0].caption, "提示");
    EXPECT_EQ(exam.session.HandIn(), HandInOutcome::NotAllowed);
    EXPECT_EQ(exam.session.ConfirmHandIn(), HandInOutcome::NotAllowed);
    EXPECT_TRUE(exam.session.Heartbeat());  // nothing more to send, nothing more shown
    exam.session.Teardown();
    // The teardown after the failure leaves the saved answer in client.mdb.
    EXPECT_EQ(StoredAnswers(), (std::vector<std::string>{"A", "<null>"}));
    EXPECT_EQ(ShownTexts().size(), 1u);
    // The script already ended in WaitForReset, so the record is read directly. Nothing after the
    // start request reached the server.
    std::vector<int> codes;
    for (const auto& f : exam.server.Received()) codes.push_back(f.Code());
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2}));
}

TEST_F(ExamSessionTest, LostServerFailsTheHandInAndLetsTheExamineeTryAgain) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}), AbortAfterStart());
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    WaitForReset(exam.server);
    // The hand-in fails to send on the reset connection; the countdown stops, but the exam stays
    // started.
    EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Failed);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"发送交卷状态失败，无法提交成绩！"});
    EXPECT_FALSE(exam.session.CountdownRunning());
    EXPECT_EQ(exam.session.Stage(), SessionStage::Started);
    // "交卷" may be pressed again; it fails the same way.
    EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Failed);
}

}  // namespace
}  // namespace vm

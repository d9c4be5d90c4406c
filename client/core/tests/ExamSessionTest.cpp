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
#include "common/db/CADOConn.h"
#include "common/db/Tables.h"
#include "common/protocol/Answers.h"
#include "common/protocol/Paper.h"
#include "common/text/WireCodec.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::FakeService;

std::string Wire(const std::string& utf8) { return *Utf8ToWire(utf8); }

proto::PaperQuestion Q(std::string type, std::string answer, std::string points,
                       std::string c = "选项C", std::string d = "选项D") {
    return {type, "题干", answer, points, "选项A", "选项B", c, d};
}

std::string PaperPayload(const proto::Paper& paper) {
    auto text = proto::BuildPaperText(paper);
    EXPECT_TRUE(text) << text.error();
    return Wire(*text);
}

AnswerChoice Ticks(std::string_view letters) {
    AnswerChoice c;
    for (char l : letters) c.ticked[static_cast<std::size_t>(l - 'A')] = true;
    return c;
}

// A session against a fake service that answers the login with `answer` and
// hands out `paper`, then records everything until the client closes.
struct Exam {
    Exam(const std::string& answer, const proto::Paper& paper,
         std::function<void(FakeService::Peer&)> afterPaper = {})
        : server(test::ServeLogin(Wire(answer), PaperPayload(paper), std::move(afterPaper))),
          session(server.Port()) {}

    bool Login(const std::string& seat = "12", const std::string& name = "张三") {
        return session.Login(FakeService::Loopback(), name, seat);
    }
    // Request codes the server received, after the client has gone.
    std::vector<int> Codes() {
        session.Teardown();
        server.Join();
        std::vector<int> codes;
        for (const auto& f : server.Received())
            codes.push_back(f.type == proto::kHeartbeat ? 100 : f.Code());
        return codes;
    }
    std::string HandInText() {
        for (const auto& f : server.Received())
            if (f.type == proto::kClientRequest && f.Code() == proto::kRequestHandIn)
                return *WireToUtf8(f.payload.substr(2));
        return {};
    }

    FakeService server;  // outlives the session, which closes the connection first
    ExamSession session;
};

proto::Paper Formal(std::vector<proto::PaperQuestion> qs) { return {false, std::move(qs)}; }
proto::Paper Random(std::vector<proto::PaperQuestion> qs) { return {true, std::move(qs)}; }

class ExamSessionTest : public test::TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        CopyShippedDatabases();
    }
    std::vector<Message> Shown() { return messages.Messages(); }
    long StoredRows() {
        CADOConn db;
        db.OpenConnection(kClientDb);
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        return rows->RecordCount();
    }
};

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

TEST_F(ExamSessionTest, RefusalIsShownVerbatim) {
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
        EXPECT_FALSE(exam.session.LoggedIn());
    }
}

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        FakeService server(c.script);
        ExamSession session(server.Port());
        EXPECT_FALSE(session.Login(FakeService::Loopback(), "张三", "12"));
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.expected);
        EXPECT_EQ(shown[0].caption, "提示");
    }

    // Nothing listens.
    messages.Clear();
    std::uint16_t port = 0;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = a.local_endpoint().port();
    }
    ExamSession session(port);
    EXPECT_FALSE(session.Login(FakeService::Loopback(), "张三", "12"));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, "服务器未开启，或连接服务器失败！");
}

TEST_F(ExamSessionTest, LoginTextOverTheRequestRoomIsRefusedBeforeAnythingIsSent) {
    FakeService server([](FakeService::Peer& p) { p.ReadUntilClosed(); });
    ExamSession session(server.Port());
    std::string name;
    for (int i = 0; i < 28; ++i) name += "张";  // "12|" + 56 bytes = 59 bytes
    EXPECT_FALSE(session.Login(FakeService::Loopback(), name, "12"));
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("59"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_TRUE(server.Received().empty());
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
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->referenceAnswers, (std::vector<std::string>{"QREFONE", "QREFTWO"}));
    {
        CADOConn db;
        db.OpenConnection(kClientDb);
        auto rows = db.QueryRows(kSqlSelectQuestions, kClientDb);
        ASSERT_EQ(rows->RecordCount(), 2);
        EXPECT_EQ(rows->GetCollect(kColNumber), "1");
        EXPECT_FALSE(rows->IsNull(kColC));
        EXPECT_TRUE(rows->IsNull(kColReply));
        rows->MoveNext();
        EXPECT_EQ(rows->GetCollect(kColNumber), "2");
        EXPECT_EQ(rows->GetCollect(kColType), "判断题");
        EXPECT_EQ(rows->GetCollect(kColPoints), "2.5");
        EXPECT_TRUE(rows->IsNull(kColC));
        EXPECT_TRUE(rows->IsNull(kColD));
        for (const auto& column : rows->Columns()) EXPECT_NE(column, kColAnswer);
        db.CloseConnection();
    }
    // Not in the file, nor in any file beside it (journal, WAL).
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes.find("QREF"), std::string::npos) << entry.path();
    }
}

TEST(AnswerEncoding, ControlsGiveTheAnswerText) {
    struct Case {
        const char* type;
        std::string ticks;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {kTypeSingle, "A", "A"},  {kTypeSingle, "D", "D"},  {kTypeSingle, "", std::nullopt},
        {kTypeTrueFalse, "A", "A"}, {kTypeTrueFalse, "B", "B"}, {kTypeTrueFalse, "", std::nullopt},
        {kTypeMultiple, "DAC", "ACD"}, {kTypeMultiple, "ABCD", "ABCD"},
        {kTypeMultiple, "B", std::nullopt}, {kTypeMultiple, "", std::nullopt},
        {"填空题", "A", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeAnswer(c.type, Ticks(c.ticks)), c.expected) << c.type << " " << c.ticks;
    }
}

TEST(AnswerEncoding, OnlyTheExactAnswerMatches) {
    EXPECT_TRUE(AnswerMatches(std::string("AC"), "AC"));
    EXPECT_FALSE(AnswerMatches(std::string("A"), "AC"));
    EXPECT_FALSE(AnswerMatches(std::string("ACD"), "AC"));
    EXPECT_FALSE(AnswerMatches(std::string("CA"), "AC"));
    // Never answered never matches, not even an empty reference answer.
    EXPECT_FALSE(AnswerMatches(std::nullopt, ""));
}

TEST(CountdownText, HoursMinutesSeconds) {
    EXPECT_EQ(CountdownText(59), "倒计时：00:00:59");
    EXPECT_EQ(CountdownText(90 * 60 - 1), "倒计时：01:29:59");
    EXPECT_EQ(CountdownText(0), "倒计时：00:00:00");
    EXPECT_TRUE(std::regex_match(ClockText(0), std::regex("\\d{4}年\\d\\d月\\d\\d日　\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(ParseIPv4("192.168.1.20"), 0xC0A80114u);
    EXPECT_EQ(ParseIPv4("192.168.1"), std::nullopt);
    EXPECT_EQ(LeadingDigitsValue("60"), 60);
    EXPECT_EQ(LeadingDigitsValue("7x"), 7);
    EXPECT_EQ(LeadingDigitsValue("x7"), 0);
}

TEST_F(ExamSessionTest, MultipleChoiceWithOneTickKeepsThePreviousAnswer) {
    Exam exam("60|", Formal({Q(kTypeSingle, "B", "5"), Q(kTypeMultiple, "AC", "5"),
                              Q(kTypeMultiple, "BD", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    EXPECT_TRUE(exam.session.SaveAnswer(2, Ticks("AC")));
    EXPECT_TRUE(exam.session.SaveAnswer(2, Ticks("B")));
    EXPECT_EQ(exam.session.Question(2)->reply, "AC");
    EXPECT_TRUE(exam.session.SaveAnswer(3, Ticks("D")));  // stays unanswered
    EXPECT_FALSE(exam.session.Question(3)->answered);
    EXPECT_TRUE(exam.session.SaveAnswer(1, Ticks("")));   // no choice: stays unanswered
    EXPECT_FALSE(exam.session.Question(1)->answered);
    EXPECT_TRUE(exam.session.SaveAnswer(1, Ticks("C")));
    EXPECT_EQ(exam.session.AnsweredNumbers(), (std::vector<int>{1, 2}));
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
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "85"), Q(kTypeTrueFalse, "A", "0.5"),
                                 Q(kTypeTrueFalse, "B", "3"), Q(kTypeMultiple, "AC", "4")}));
        ASSERT_TRUE(exam.Login("7"));
        ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
        for (const auto& [n, letters] : c.answers) ASSERT_TRUE(exam.session.SaveAnswer(n, Ticks(letters)));
        messages.QueueAnswer(MsgAnswer::Yes);  // review
        EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Review);
        const auto& report = exam.session.LastHandIn();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->scoreText, c.scoreText);
        EXPECT_EQ(report->noticeText, "您这次考试得分为：" + c.scoreText + "分，");
        EXPECT_TRUE(std::regex_match(report->handInTime,
                                     std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, report->noticeText + "\n\n是否进入考试查看窗口？");
        EXPECT_EQ(shown[0].caption, "考试系统提示");
        EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(exam.HandInText(), "7|" + c.scoreText + "|0|" + report->handInTime);
    }
}

TEST_F(ExamSessionTest, HandInSavesTheAnswerOnScreen) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "C", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    exam.session.SetShownAnswerSource([] { return ShownAnswer{2, Ticks("C")}; });
    messages.QueueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(exam.session.HandIn(), HandInOutcome::Review);
    EXPECT_EQ(exam.session.LastHandIn()->scoreText, "5");
    EXPECT_EQ(exam.session.Question(2)->reply, "C");
    // In review nothing is saved any more.
    EXPECT_FALSE(exam.session.SaveAnswer(1, Ticks("A")));
    EXPECT_FALSE(exam.session.Question(1)->answered);
}

TEST_F(ExamSessionTest, OneMinuteExamCountsDownAndHandsInAfterSixtyTicks) {
    Exam exam("1|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    std::vector<std::tuple<std::string, std::string, int>> notices;
    exam.session.SetTimedNotice([&](const std::string& text, const std::string& caption, int s) {
        notices.emplace_back(text, caption, s);
    });
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    messages.QueueAnswer(MsgAnswer::No);  // no review
    auto first = exam.session.CountdownTick();
    EXPECT_EQ(first.countdownText, "倒计时：00:00:59");
    EXPECT_FALSE(first.handIn);
    for (int tick = 2; tick < 60; ++tick) ASSERT_FALSE(exam.session.CountdownTick().handIn) << tick;
    EXPECT_TRUE(notices.empty());
    auto last = exam.session.CountdownTick();
    EXPECT_EQ(last.countdownText, "倒计时：00:00:00");
    ASSERT_TRUE(last.handIn);
    EXPECT_EQ(*last.handIn, HandInOutcome::Exit);
    EXPECT_FALSE(exam.session.CountdownRunning());
    EXPECT_FALSE(exam.session.HeartbeatRunning());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_tuple(std::string("考试时间到，强制交卷!"), std::string("提醒"), 10));
    EXPECT_EQ(exam.session.LastHandIn()->secondsUsed, 60);
    // Declining the review runs the exit: the teardown then ends the answering.
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_NE(exam.HandInText().find("|0|60|"), std::string::npos) << exam.HandInText();
}

TEST_F(ExamSessionTest, NinetyMinutesShowOneTwentyNineFiftyNine) {
    Exam exam("90|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    EXPECT_EQ(exam.session.CountdownTick().countdownText, "倒计时：01:29:59");
}

TEST_F(ExamSessionTest, DecliningTheHandInResumesTheCountdownWhereItStopped) {
    Exam exam("1|", Formal({Q(kTypeSingle, "A", "5")}));
    ASSERT_TRUE(exam.Login());
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    for (int i = 0; i < 3; ++i) exam.session.CountdownTick();
    messages.QueueAnswer(MsgAnswer::No);
    EXPECT_EQ(exam.session.ConfirmHandIn(), HandInOutcome::NotConfirmed);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].text, "您确定要交卷!");
    EXPECT_EQ(Shown()[0].caption, "提醒");
    EXPECT_TRUE(exam.session.CountdownRunning());
    EXPECT_EQ(exam.session.CountdownTick().countdownText, "倒计时：00:00:56");
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 5}));
}

TEST_F(ExamSessionTest, FormalExamRequestsByTheChoiceAfterTheHandIn) {
    struct Case {
        MsgAnswer review;
        HandInOutcome outcome;
        std::vector<int> codes;
    };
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
        EXPECT_EQ(exam.session.InReview(), c.review == MsgAnswer::Yes);
        EXPECT_EQ(exam.Codes(), c.codes);
    }
}

TEST_F(ExamSessionTest, MockExamNeedsARandomPaperAndSendsOnlyStartAndEnd) {
    {
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login());
        EXPECT_FALSE(exam.session.Start(ExamKind::Mock));
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, "非随机试卷，不能进行模拟考试！");
        EXPECT_EQ(Shown()[0].caption, "提示");
        EXPECT_TRUE(exam.session.Start(ExamKind::Formal));
    }
    for (auto review : {MsgAnswer::Yes, MsgAnswer::No}) {
        Exam exam("60|", Random({Q(kTypeSingle, "A", "5")}));
        ASSERT_TRUE(exam.Login());
        ASSERT_TRUE(exam.session.Start(ExamKind::Mock));
        ASSERT_TRUE(exam.session.SaveAnswer(1, Ticks("A")));
        messages.QueueAnswer(review);
        exam.session.HandIn();
        EXPECT_EQ(exam.session.LastHandIn()->scoreText, "5");
        EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 2, 5}));
    }
}

TEST_F(ExamSessionTest, ReviewShowsBothAnswersAndCountsPerType) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "B", "5"),
                              Q(kTypeTrueFalse, "A", "5", "", ""), Q(kTypeMultiple, "AC", "5"),
                              Q(kTypeMultiple, "BD", "5")}));
    ASSERT_TRUE(exam.Login());
    const auto counts = exam.session.CountTypes();
    EXPECT_EQ(counts.single, 2);
    EXPECT_EQ(counts.trueFalse, 1);
    EXPECT_EQ(counts.multiple, 2);
    ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
    exam.session.SaveAnswer(1, Ticks("A"));
    exam.session.SaveAnswer(2, Ticks("C"));
    exam.session.SaveAnswer(4, Ticks("AC"));
    messages.QueueAnswer(MsgAnswer::Yes);
    ASSERT_EQ(exam.session.HandIn(), HandInOutcome::Review);
    const ReviewItem first = exam.session.Review(1), second = exam.session.Review(2),
                     third = exam.session.Review(3);
    EXPECT_EQ(std::tie(first.stored, first.reference, first.correct),
              std::make_tuple(std::string("A"), std::string("A"), true));
    EXPECT_EQ(std::tie(second.stored, second.reference, second.correct),
              std::make_tuple(std::string("C"), std::string("B"), false));
    EXPECT_EQ(std::tie(third.stored, third.reference, third.correct),
              std::make_tuple(std::string(""), std::string("A"), false));
    EXPECT_EQ(exam.session.ReviewMarks(), (std::vector<bool>{true, false, false, true, false}));
    EXPECT_EQ(exam.session.LastHandIn()->scoreText, "10");
}

TEST_F(ExamSessionTest, TeardownEndsTheAnsweringAndEmptiesClientDb) {
    Exam exam("60|", Formal({Q(kTypeSingle, "A", "5"), Q(kTypeSingle, "B", "5")}));
    ASSERT_TRUE(exam.Login());
    EXPECT_EQ(StoredRows(), 2);
    EXPECT_EQ(exam.session.ReferenceAnswerCount(), 2u);
    exam.session.Teardown();
    exam.session.Teardown();  // a second close request changes nothing
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_EQ(exam.session.ReferenceAnswerCount(), 0u);
    EXPECT_FALSE(exam.session.Heartbeat());
    EXPECT_EQ(exam.Codes(), (std::vector<int>{0, 1, 5}));
}

// The server aborts the connection after the start: the next heartbeat or
// hand-in fails with its own message.
TEST_F(ExamSessionTest, LostServerFailsHeartbeatAndHandIn) {
    auto abortAfterStart = [](FakeService::Peer& p) {
        p.Read();
        p.Abort();
    };
    {
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}), abortAfterStart);
        ASSERT_TRUE(exam.Login());
        ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
        exam.server.Join();
        bool alive = true;
        for (int i = 0; i < 100 && alive; ++i) {
            alive = exam.session.Heartbeat();
            if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(alive);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, "发送心跳包失败，将退出程序！");
        EXPECT_EQ(Shown()[0].caption, "提示");
        EXPECT_FALSE(exam.session.HeartbeatRunning());
    }
    messages.Clear();
    {
        Exam exam("60|", Formal({Q(kTypeSingle, "A", "5")}), abortAfterStart);
        ASSERT_TRUE(exam.Login());
        ASSERT_TRUE(exam.session.Start(ExamKind::Formal));
        exam.server.Join();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Failed);
        ASSERT_EQ(Shown().size(), 1u);
        EXPECT_EQ(Shown()[0].text, "发送交卷状态失败，无法提交成绩！");
        EXPECT_FALSE(exam.session.CountdownRunning());
        EXPECT_FALSE(exam.session.HandedIn());
        // "交卷" may be pressed again; it fails the same way.
        EXPECT_EQ(exam.session.HandIn(), HandInOutcome::Failed);
    }
}

}  // namespace
}  // namespace vm

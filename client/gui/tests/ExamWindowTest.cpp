// The exam window offscreen, driven through its controls, against the
// scripted service (papers of any shape, failures on demand).
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "client/gui/CMyMsgDlg.h"
#include "client/gui/QuestionCell.h"
#include "client/gui/tests/ClientWindowSupport.h"
#include "common/db/Tables.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::Click;
using test::FakeService;
using test::Find;
using test::TextOf;

class ExamWindowTest : public test::TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        CopyShippedDatabases();
    }
    void TearDown() override {
        exam.reset();  // closes the connection before the service ends
        service.reset();
        TestDir::TearDown();
    }
    void Open(const proto::Paper& paper, const std::string& loginAnswer = "60|",
              const std::function<void(ExamOptions&)>& tweak = {}) {
        service = std::make_unique<FakeService>(test::Serve(paper, loginAnswer));
        ExamOptions options = test::FastOptions(service->Port(), locks);
        if (tweak) tweak(options);
        exam = std::make_unique<CExam>(LoginRequest{0x7F000001, "张三", "12"}, options);
        ASSERT_TRUE(exam->Initialise());
        exam->show();
    }
    // The request codes the service received, once the window is gone.
    std::vector<int> CodesAfterClose() {
        exam.reset();
        service->Join();
        return test::Codes(*service);
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const auto& m : messages.Messages()) texts.push_back(m.text);
        return texts;
    }
    QAbstractButton* Button(int id) { return Find<QAbstractButton>(exam.get(), id); }
    bool Visible(int id) { return Find(exam.get(), id)->isVisible(); }
    QuestionCell::Mark MarkOf(int number) {
        return Find<QuestionCell>(exam.get(), 1100 + number)->CurrentMark();
    }

    test::LockCounter locks;
    std::unique_ptr<FakeService> service;
    std::unique_ptr<CExam> exam;
};

TEST_F(ExamWindowTest, BeforeTheStartShowsTheRulesAndTheGrid) {
    Open(test::PaperOf(2, 1, 1), "45|期末考试");
    EXPECT_EQ(locks.Held(), 1);
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_NAME), "考生姓名：张三");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_SEAT), "座位号：12");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_BANNER), "***有限公司\n期末考试");
    EXPECT_EQ(Find<QLabel>(exam.get(), CExam::IDC_BANNER)->palette().color(QPalette::WindowText),
              QColor(0, 0, 255));
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_RULES), kRulesText);
    EXPECT_NE(TextOf(exam.get(), CExam::IDC_CLOCK).find("年"), std::string::npos);
    auto* choice = Find<QComboBox>(exam.get(), CExam::IDC_CHOICE);
    EXPECT_EQ(choice->currentText(), "正式考试");
    EXPECT_EQ(choice->itemText(1), "模拟考试");
    for (int id : {CExam::IDC_START, CExam::IDC_RETURN, CExam::IDC_EXIT, CExam::IDC_RULES, CExam::IDC_CHOICE})
        EXPECT_TRUE(Visible(id)) << id;
    for (int id : {CExam::IDC_NUMBER_MARK, CExam::IDC_PREVIOUS, CExam::IDC_NEXT, CExam::IDC_HAND_IN,
                   CExam::IDC_TRUE_LETTER, CExam::IDC_FALSE_LETTER, CExam::IDC_SPARE_RADIO,
                   CExam::IDC_SPARE_CHECK, CExam::IDC_SINGLE_A, CExam::IDC_TRUE, CExam::IDC_MULTIPLE_A})
        EXPECT_FALSE(Visible(id)) << id;
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_NUMBER), "");
    // A click on the grid before the start shows nothing.
    Click(exam.get(), 1101);
    EXPECT_EQ(exam->ShownQuestion(), 0);
    EXPECT_EQ(Find<QPlainTextEdit>(exam.get(), CExam::IDC_STEM)->toPlainText(), "");
}

// The grid of the window for papers of several shapes: headings only for the
// sections present, cells numbered in paper order at their places.
TEST_F(ExamWindowTest, GridFollowsTheCountsOfThePaper) {
    struct Heading {
        int id;
        const char* text;
        int y;
    };
    struct Case {
        int s, t, m;
        std::vector<Heading> headings;
        std::vector<std::pair<int, QPoint>> cells;  // number, top left
    };
    const Case cases[] = {
        {7, 0, 5, {{1017, "一、单选题", 120}, {1019, "二、多选题", 180}},
         {{1, {70, 140}}, {6, {70, 160}}, {7, {105, 160}}, {8, {70, 200}}, {12, {210, 200}}}},
        {0, 4, 0, {{1018, "一、判断题", 120}}, {{1, {70, 140}}, {4, {175, 140}}}},
        {5, 5, 5, {{1017, "一、单选题", 120}, {1018, "二、判断题", 160}, {1019, "三、多选题", 200}},
         {{5, {210, 140}}, {6, {70, 180}}, {11, {70, 220}}}},
        {100, 40, 50, {{1017, "一、单选题", 120}, {1018, "二、判断题", 540}, {1019, "三、多选题", 720}},
         {{100, {210, 520}}, {101, {70, 560}}, {190, {210, 920}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.t << "/" << c.m);
        exam.reset();
        service.reset();
        Open(test::PaperOf(c.s, c.t, c.m));
        for (int id : {1017, 1018, 1019}) {
            const auto expected = std::find_if(c.headings.begin(), c.headings.end(),
                                               [id](const Heading& h) { return h.id == id; });
            auto* heading = gui::FindControl<QLabel>(exam.get(), id);
            if (expected == c.headings.end()) {
                EXPECT_EQ(heading, nullptr) << id;
                continue;
            }
            ASSERT_NE(heading, nullptr) << id;
            EXPECT_EQ(heading->text(), expected->text);
            EXPECT_EQ(heading->geometry(), QRect(50, expected->y, 70, 15));
        }
        const int total = c.s + c.t + c.m;
        for (int n = 1; n <= total; ++n) ASSERT_EQ(TextOf(exam.get(), 1100 + n), std::to_string(n));
        EXPECT_EQ(gui::FindControl(exam.get(), 1101 + total), nullptr);
        for (const auto& [number, topLeft] : c.cells)
            EXPECT_EQ(Find(exam.get(), 1100 + number)->geometry(), QRect(topLeft, QSize(30, 15))) << number;
    }
}

// Single choice, true/false and multiple choice answered through the
// controls; each "下一题" saves; an unanswered question after an answered
// one shows no choice and stays unanswered; one ticked box keeps the earlier
// answer; a click on the grid does not save.
TEST_F(ExamWindowTest, AnswersGoThroughTheControlsIntoClientDb) {
    Open(test::PaperOf(2, 2, 2));
    Click(exam.get(), CExam::IDC_START);
    ASSERT_EQ(exam->ShownQuestion(), 1);
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_NUMBER), "1");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_SECTION), "一、");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_TYPE_LINE), "单选题  每题5分");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_TIME_LIMIT), "答题时限:60分钟");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_OPTIONS), "选项");
    EXPECT_EQ(Find<QPlainTextEdit>(exam.get(), CExam::IDC_STEM)->toPlainText(), "单0");
    EXPECT_EQ(Button(CExam::IDC_SINGLE_A + 2)->text(), "选项C");
    for (int id : {CExam::IDC_PREVIOUS, CExam::IDC_NEXT, CExam::IDC_HAND_IN, CExam::IDC_NUMBER_MARK,
                   CExam::IDC_SINGLE_A, CExam::IDC_LETTER_A})
        EXPECT_TRUE(Visible(id)) << id;
    for (int id : {CExam::IDC_START, CExam::IDC_RETURN, CExam::IDC_EXIT, CExam::IDC_RULES, CExam::IDC_TRUE,
                   CExam::IDC_MULTIPLE_A})
        EXPECT_FALSE(Visible(id)) << id;

    Click(Button(CExam::IDC_SINGLE_A + 1));  // B
    Click(exam.get(), CExam::IDC_NEXT);
    // Question 2: the choice of question 1 is not carried over.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Button(CExam::IDC_SINGLE_A + i)->isChecked()) << i;
    EXPECT_EQ(MarkOf(1), QuestionCell::Mark::Answered);
    Click(exam.get(), CExam::IDC_NEXT);  // question 2 left unanswered
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_SECTION), "二、");
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_TYPE_LINE), "判断题  每题2分");
    EXPECT_TRUE(Visible(CExam::IDC_TRUE) && Visible(CExam::IDC_FALSE) && Visible(CExam::IDC_TRUE_LETTER));
    EXPECT_FALSE(Visible(CExam::IDC_SINGLE_A));
    Click(Button(CExam::IDC_FALSE));
    Click(exam.get(), CExam::IDC_NEXT);
    EXPECT_FALSE(Button(CExam::IDC_TRUE)->isChecked() || Button(CExam::IDC_FALSE)->isChecked());
    Click(exam.get(), CExam::IDC_NEXT);  // question 4 unanswered
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_TYPE_LINE), "多选题  每题4分(选2-4个答案)");
    EXPECT_TRUE(Visible(CExam::IDC_MULTIPLE_A) && Visible(CExam::IDC_LETTER_A));
    Click(Button(CExam::IDC_MULTIPLE_A));
    Click(Button(CExam::IDC_MULTIPLE_A + 2));
    Click(exam.get(), CExam::IDC_NEXT);  // question 5: AC
    Click(Button(CExam::IDC_MULTIPLE_A + 3));
    Click(exam.get(), CExam::IDC_PREVIOUS);  // question 6 with D alone: no answer
    EXPECT_TRUE(Button(CExam::IDC_MULTIPLE_A)->isChecked() && Button(CExam::IDC_MULTIPLE_A + 2)->isChecked());
    Click(Button(CExam::IDC_MULTIPLE_A + 2));  // only A left: AC is kept
    Click(exam.get(), CExam::IDC_PREVIOUS);
    EXPECT_EQ(test::StoredAnswers(),
              (std::vector<std::string>{"B", "<null>", "B", "<null>", "AC", "<null>"}));

    // Back on question 1 by the grid: its answer is shown; a new choice left
    // by another click on the grid is not saved.
    Click(exam.get(), 1101);
    EXPECT_EQ(exam->ShownQuestion(), 1);
    EXPECT_TRUE(Button(CExam::IDC_SINGLE_A + 1)->isChecked());
    Click(Button(CExam::IDC_SINGLE_A + 3));
    Click(exam.get(), 1103);
    EXPECT_EQ(TextOf(exam.get(), CExam::IDC_NUMBER), "3");
    EXPECT_TRUE(Button(CExam::IDC_FALSE)->isChecked());
    EXPECT_EQ(test::StoredAnswers()[0], "B");
    const QuestionCell::Mark none = QuestionCell::Mark::None, answered = QuestionCell::Mark::Answered;
    const std::vector<QuestionCell::Mark> expected = {answered, none, answered, none, answered, none};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(MarkOf(n), expected[n - 1]) << n;
    EXPECT_TRUE(Shown().empty());
}

TEST_F(ExamWindowTest, FirstAndLastQuestionShowTheSelfClosingNotice) {
    Open(test::PaperOf(2, 0, 0));
    test::NoticeRecorder notices;
    Click(exam.get(), CExam::IDC_START);
    Click(exam.get(), CExam::IDC_PREVIOUS);
    EXPECT_EQ(exam->ShownQuestion(), 1);
    Click(exam.get(), CExam::IDC_NEXT);
    Click(exam.get(), CExam::IDC_NEXT);
    EXPECT_EQ(exam->ShownQuestion(), 2);
    ASSERT_EQ(notices.seen.size(), 2u);
    EXPECT_EQ(notices.seen[0].text, "已经是第1题了！");
    EXPECT_EQ(notices.seen[0].caption, "考试系统提示");
    EXPECT_EQ(notices.seen[1].text, "已经是最后一题了！");
}

// Formal exam on a paper shared by several examinees: the mock exam is
// refused before anything is sent; the formal one starts.
TEST_F(ExamWindowTest, MockExamOnASharedPaperIsRefused) {
    Open(test::PaperOf(1, 0, 0));
    Find<QComboBox>(exam.get(), CExam::IDC_CHOICE)->setCurrentIndex(1);
    Click(exam.get(), CExam::IDC_START);
    EXPECT_EQ(Shown(), std::vector<std::string>{"非随机试卷，不能进行模拟考试！"});
    EXPECT_TRUE(Visible(CExam::IDC_START));
    EXPECT_EQ(exam->ShownQuestion(), 0);
    EXPECT_EQ(CodesAfterClose(), (std::vector<int>{0, 1, 5}));
}

// The countdown of a 1-minute exam reaches 00:00:00 on screen, then the
// 10-second notice opens while heartbeats go on, then exactly one hand-in.
TEST_F(ExamWindowTest, OneMinuteExamHandsInOnceAfterTheNotice) {
    Open(test::PaperOf(1, 0, 0), "1|", [](ExamOptions& o) { o.noticeTick = std::chrono::milliseconds(20); });
    std::size_t heartbeatsAtOpen = 0, heartbeatsAtClose = 0;
    test::NoticeRecorder notices([&] { return TextOf(exam.get(), CExam::IDC_COUNTDOWN); });
    notices.onOpen = [&](QDialog& notice) {
        const auto codes = test::Codes(*service);
        heartbeatsAtOpen = std::count(codes.begin(), codes.end(), 100);
        QObject::connect(&notice, &QDialog::finished, [&] {
            const auto codes = test::Codes(*service);
            heartbeatsAtClose = std::count(codes.begin(), codes.end(), 100);
        });
    };
    Click(Button(CExam::IDC_START));
    Click(Button(CExam::IDC_SINGLE_A));
    messages.QueueAnswer(MsgAnswer::Yes);  // review
    ASSERT_TRUE(test::WaitFor([&] { return exam->Session().InReview(); }));
    ASSERT_EQ(notices.seen.size(), 1u);
    EXPECT_EQ(notices.seen[0].caption, "提醒");
    EXPECT_EQ(notices.seen[0].text, "考试时间到，强制交卷!");
    EXPECT_EQ(notices.seen[0].atOpen, "倒计时：00:00:00");
    EXPECT_GT(heartbeatsAtClose, heartbeatsAtOpen);
    EXPECT_EQ(exam->Session().LastHandIn()->scoreText, "5");  // the answer on screen was saved
    // The review: ticks and crosses, both answer lines, no countdown.
    EXPECT_EQ(MarkOf(1), QuestionCell::Mark::Correct);
    EXPECT_FALSE(Visible(CExam::IDC_COUNTDOWN));
    EXPECT_EQ(Shown(), std::vector<std::string>{"您这次考试得分为：5分，\n\n是否进入考试查看窗口？"});
    QTest::qWait(50);  // no second hand-in follows
    auto codes = CodesAfterClose();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 3), 1);
    codes.erase(std::remove(codes.begin(), codes.end(), 100), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3}));
}

// Zero reached while the "已经是最后一题了！" notice is open: the time-up notice
// opens over it, the paper is handed in once, and declining the review ends
// the window, closing the notice that was still open.
TEST_F(ExamWindowTest, ZeroInsideANoticeHandsInOnce) {
    Open(test::PaperOf(1, 0, 0), "1|", [](ExamOptions& o) {
        o.countdownPeriod = std::chrono::milliseconds(5);
        o.noticeTick = std::chrono::milliseconds(60);
    });
    test::NoticeRecorder notices;
    Click(exam.get(), CExam::IDC_START);
    ASSERT_TRUE(test::WaitFor([&] { return exam->Session().RemainingSeconds() <= 3; }));
    messages.QueueAnswer(MsgAnswer::No);  // no review: the window ends
    Click(exam.get(), CExam::IDC_NEXT);   // the last question: a 5-second notice
    EXPECT_EQ(exam->GetOutcome(), CExam::Outcome::Exit);
    ASSERT_EQ(notices.seen.size(), 2u);
    EXPECT_EQ(notices.seen[0].text, "已经是最后一题了！");
    EXPECT_EQ(notices.seen[1].text, "考试时间到，强制交卷!");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto codes = CodesAfterClose();
    codes.erase(std::remove(codes.begin(), codes.end(), 100), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(test::StoredAnswers(), std::vector<std::string>{});  // the exit emptied client.mdb
}

// A close request (Alt+F4 passes the lock-down) neither ends the window nor
// touches the exam; Enter, Esc and Space press nothing; the window cannot be
// dragged.
TEST_F(ExamWindowTest, CloseRequestsKeysAndDragsDoNothing) {
    Open(test::PaperOf(2, 0, 0));
    auto* start = Button(CExam::IDC_START);
    start->setFocus();
    for (auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(start, key);
    EXPECT_TRUE(start->isVisible());
    EXPECT_EQ(exam->Session().Stage(), SessionStage::NotStarted);
    exam->close();
    EXPECT_TRUE(exam->isVisible());
    EXPECT_EQ(exam->GetOutcome(), CExam::Outcome::Open);

    Click(start);
    Click(Button(CExam::IDC_SINGLE_A));
    Click(exam.get(), CExam::IDC_NEXT);
    exam->close();
    QTest::keyClick(exam.get(), Qt::Key_Escape);
    const QPoint before = exam->pos();
    QTest::mousePress(exam.get(), Qt::LeftButton, {}, QPoint(300, 5));
    QTest::mouseMove(exam.get(), QPoint(500, 200));
    QTest::mouseRelease(exam.get(), Qt::LeftButton, {}, QPoint(500, 200));
    EXPECT_EQ(exam->pos(), before);
    EXPECT_TRUE(exam->isVisible());
    EXPECT_EQ(exam->Session().Stage(), SessionStage::Started);
    EXPECT_EQ(test::StoredAnswers(), (std::vector<std::string>{"A", "<null>"}));
    EXPECT_TRUE(Shown().empty());
}

}  // namespace
}  // namespace vm

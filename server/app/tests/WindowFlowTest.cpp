// The program's window loop with the real windows on a real server.mdb: every
// round trip between administration and score window ends the one window
// before the next opens, and entering the exam service hands the six texts to
// the exam service window, whose end ends the loop.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "common/settings/Settings.h"
#include "server/admin/gui/CVelmoraDlg.h"
#include "server/admin/gui/tests/AdminWindowFixture.h"
#include "server/app/WindowFlow.h"
#include "server/scores/gui/CAchievement.h"
#include "server/service/gui/CServerDlg.h"
#include "server/service/gui/ExamineeListModel.h"

namespace vm {
namespace {

using test::Click;
using test::Type;

// Calls the handler once for every new modal window, while the loop runs.
class EveryWindow : public QObject {
public:
    // Polls every 2 ms, including inside the nested modal loops the flow runs, and calls the
    // handler for any visible modal widget other than the last one handled. last_ is a QPointer,
    // so once the last window is destroyed it reads null and a new window created at the same
    // address still counts as new.
    explicit EveryWindow(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
        timer_.setInterval(2);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w == last_) return;
            last_ = w;
            handler_(w);
        });
        timer_.start();
    }

private:
    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

class WindowFlowTest : public test::BankFixture {
protected:
    // Gives the seat 1 examinee a score and time for the score and service windows to show. It
    // stores 期末考试 in examinee 1's 备注, the exam name the tests expect every administration window
    // to show after login.
    void SetUp() override {
        BankFixture::SetUp();
        AddNumberedQuestions(kTypeSingle, 5, "单");
        AddExaminee("张三", "1");
        AddExaminee("李四", "2");
        Execute("update examinee set 用时='00:10:00', 得分='90' where 座位号='1'");
        Execute("update examinee set 备注='期末考试' where 编号=1");
    }

    static void LogIn(QWidget* w) {
        Type(w, CVelmoraDlg::IDC_USER, kDefaultAdminUserName);
        Type(w, CVelmoraDlg::IDC_PASSWORD, kDefaultAdminPassword);
        Click(w, CVelmoraDlg::IDC_LOGIN);
    }

    // Every earlier window is gone and no other window is on the screen.
    void ExpectAlone(QWidget* w) {
        // Each window handled earlier must be destroyed, so its QPointer reads null, and exactly
        // one top-level widget may be visible; then this window joins the list.
        for (const auto& earlier : seen) EXPECT_TRUE(earlier.isNull()) << "an earlier window is still alive";
        int visible = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) visible += top->isVisible();
        EXPECT_EQ(visible, 1);
        seen.push_back(w);
    }

    test::FakeDesktop desktop;
    std::vector<QPointer<QWidget>> seen;
};

TEST_F(WindowFlowTest, RoundTripsDoNotNestAndEndInTheExamService) {
    // Administration windows 1 to 30 go to the scores and back, and window 31 enters the exam
    // service, so 31 administration windows and 30 score windows are expected.
    constexpr int kRoundTrips = 30;
    int administrationWindows = 0, scoreWindows = 0;
    EveryWindow driver([&](QWidget* w) {
        ExpectAlone(w);
        if (auto* admin = qobject_cast<CVelmoraDlg*>(w)) {
            ++administrationWindows;
            // Each one starts logged out with the remembered name.
            EXPECT_FALSE(admin->LoggedIn());
            EXPECT_FALSE(gui::FindControl(w, CVelmoraDlg::IDC_SCORES)->isEnabled());
            LogIn(w);
            EXPECT_EQ(test::Box(w, CVelmoraDlg::IDC_EXAM_NAME)->text(), "期末考试");
            if (administrationWindows <= kRoundTrips) {
                Click(w, CVelmoraDlg::IDC_SCORES);
            } else {
                Type(w, CVelmoraDlg::IDC_SINGLE_COUNT, "5");
                Type(w, CVelmoraDlg::IDC_TIME_LIMIT, "30");
                // Chooses the random paper, which must reach the runner as 随机卷.
                Click(w, CVelmoraDlg::IDC_PAPER_RANDOM);
                Click(w, CVelmoraDlg::IDC_ENTER_SERVICE);
            }
        } else if (qobject_cast<CAchievement*>(w)) {
            ++scoreWindows;
            EXPECT_EQ(gui::FindControl<QLabel>(w, CAchievement::IDC_BANNER)->text(), "***有限公司\n期末考试");
            Click(w, CAchievement::IDC_RETURN);
        } else {
            // Any other modal window fails the test and is closed so the loop does not hang on it.
            ADD_FAILURE() << "unexpected window " << w->windowTitle().toStdString();
            w->close();
        }
    });

    std::optional<ExamSettings> handedOver;
    const FlowEnd end = RunWindowFlow(desktop.Hooks(), [&](const ExamSettings& s) {
        // The administration window has left before the service opens.
        for (const auto& earlier : seen) EXPECT_TRUE(earlier.isNull());
        handedOver = s;
    });
    EXPECT_EQ(end, FlowEnd::ExamService);
    EXPECT_EQ(administrationWindows, kRoundTrips + 1);
    EXPECT_EQ(scoreWindows, kRoundTrips);
    ASSERT_TRUE(handedOver);
    EXPECT_EQ(handedOver->singleCount, "5");
    EXPECT_EQ(handedOver->timeLimit, "30");
    EXPECT_EQ(handedOver->examName, "期末考试");
    EXPECT_EQ(handedOver->paperType, "随机卷");
    // Nothing may be reported through the message sink across all 61 windows.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(WindowFlowTest, EnteringTheExamServiceHandsTheSixTextsToTheServiceWindow) {
    AddNumberedQuestions(kTypeTrueFalse, 3, "判");
    std::string paperInformation;
    QStringList firstRow;
    bool serviceRan = false, interimDuringService = false;
    EveryWindow driver([&](QWidget* w) {
        if (qobject_cast<CVelmoraDlg*>(w)) {
            LogIn(w);
            Type(w, CVelmoraDlg::IDC_SINGLE_COUNT, "4");
            Type(w, CVelmoraDlg::IDC_TRUE_FALSE_COUNT, "2");
            Type(w, CVelmoraDlg::IDC_TIME_LIMIT, "45");
            test::Box(w, CVelmoraDlg::IDC_EXAM_NAME)->setText("期中考试");  // typed Chinese
            Click(w, CVelmoraDlg::IDC_PAPER_AB);
            Click(w, CVelmoraDlg::IDC_ENTER_SERVICE);
        } else if (auto* service = qobject_cast<CServerDlg*>(w)) {
            // The administration window was never passed to ExpectAlone, so here only the single
            // visible window is checked.
            ExpectAlone(w);
            Click(w, CServerDlg::kIdPaperInfo);
            // Keeps the last message, which is the paper information the button reported.
            if (!messages.Messages().empty()) paperInformation = messages.Messages().back().text;
            EXPECT_EQ(gui::FindControl<QLabel>(w, CServerDlg::kIdBanner)->text(), "***有限公司\n期中考试");
            // Reads the six columns of the first examinee row, the fixture's seat 1 examinee with
            // score 90 and time 00:10:00.
            for (int c = 0; c < 6; ++c) firstRow << service->ListModel()->index(0, c).data().toString();
            Click(w, CServerDlg::kIdStart);
            serviceRan = service->Service().IsRunning();
            // interim must exist while the service runs and, as checked below, be gone after
            // leaving.
            interimDuringService = QueryText("select count(*) from sqlite_master where name='interim'") == "1";
            // The queued Yes answers the exit question, so the click ends the service window and
            // with it the flow.
            messages.QueueAnswer(MsgAnswer::Yes);
            Click(w, CServerDlg::kIdExit);  // "服务器退出吗？" answered Yes
        } else {
            ADD_FAILURE() << "unexpected window " << w->windowTitle().toStdString();
            w->close();
        }
    });
    // As the program runs it, on a free port instead of 5561.
    const FlowEnd end =
        RunWindowFlow(desktop.Hooks(), [](const ExamSettings& s) { CServerDlg::RunModal(s, 0); });
    EXPECT_EQ(end, FlowEnd::ExamService);
    // The multiple-choice count stays empty in the paper information because it was never typed.
    EXPECT_EQ(paperInformation,
              "考卷选项：AB卷\n考试名称：期中考试\n单选题数：4\n判断题数：2\n多选题数：\n考试用时：45分钟\n");
    EXPECT_EQ(firstRow, (QStringList{"1", "张三", "1", "", "90", "00:10:00"}));
    EXPECT_TRUE(serviceRan);
    EXPECT_TRUE(interimDuringService);
    // Left through "退出": the window is gone and `interim` with it.
    for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_FALSE(top->isVisible());
    EXPECT_EQ(QueryText("select count(*) from sqlite_master where name='interim'"), "0");
}

TEST_F(WindowFlowTest, ExitButtonsAndCloseBoxesEndTheProgram) {
    struct Case {
        const char* name;
        bool viaScores;
        std::function<void(QWidget*)> leave;
        FlowEnd end;
    };
    const Case cases[] = {
        {"administration exit", false, [](QWidget* w) { Click(w, CVelmoraDlg::IDC_EXIT); }, FlowEnd::Exit},
        {"administration close", false, [](QWidget* w) { w->close(); }, FlowEnd::Closed},
        {"score exit", true, [](QWidget* w) { Click(w, CAchievement::IDC_EXIT); }, FlowEnd::Exit},
        {"score close", true, [](QWidget* w) { w->close(); }, FlowEnd::Closed},
    };
    // Each case builds its own driver, whose timer stops when the driver is destroyed at the end
    // of the iteration, so no handler acts on the next case's windows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool serviceRan = false;
        EveryWindow driver([&](QWidget* w) {
            // Score cases log in and open the score window first. The score window, or the
            // administration window in the other cases, then runs the case's leave action.
            if (c.viaScores && qobject_cast<CVelmoraDlg*>(w)) {
                LogIn(w);
                Click(w, CVelmoraDlg::IDC_SCORES);
            } else {
                c.leave(w);
            }
        });
        EXPECT_EQ(RunWindowFlow(desktop.Hooks(), [&](const ExamSettings&) { serviceRan = true; }), c.end);
        // Exit buttons and close boxes must never call the runner.
        EXPECT_FALSE(serviceRan);
    }
}

}  // namespace
}  // namespace vm

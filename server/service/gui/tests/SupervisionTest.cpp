// Supervision in the exam service window: the status reset on the list and
// the exit confirmation with the removal of `interim`.
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "server/service/gui/tests/WindowFixture.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using gui::FindControl;
using test::Examinee;

const std::string kLoggedInQuestion =
    "取消客户端“已登录”状态。\n\n注意：仅用于客户端考试前不正常关闭后的状态更新。\n\n是否取消客户端“已登录”状态？";
const std::string kDisconnectedQuestion =
    "取消客户端“已断线”状态，恢复客户端可登录状态。\n\n是否取消客户端“已断线”状态？";

class SupervisionTest : public test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        const char* names[] = {"甲一", "乙二", "丙三", "丁四", "戊五", "己六", "庚七", "辛八", "壬九", "癸十"};
        for (int i = 0; i < 10; ++i) AddExaminee(names[i], std::to_string(i + 1));
        Execute("update examinee set 状态='已考试',得分='90',用时='00:50:00' where 座位号='10'");
    }

    static std::string Name(int seat) {
        const char* names[] = {"甲一", "乙二", "丙三", "丁四", "戊五", "己六", "庚七", "辛八", "壬九", "癸十"};
        return names[seat - 1];
    }

    // Brings seat `seat` (row seat - 1) to a status through a real connection.
    void LoggedIn(Examinee& e, int seat) {
        ASSERT_TRUE(e.Connect(window->Service().Port()));
        ASSERT_TRUE(e.Login(std::to_string(seat), Name(seat)));
        ASSERT_TRUE(e.Confirm());
        ASSERT_TRUE(WaitForCell(seat - 1, 3, "已登录"));
    }
    void Answering(Examinee& e, int seat) {
        LoggedIn(e, seat);
        ASSERT_TRUE(e.Start());
        ASSERT_TRUE(WaitForCell(seat - 1, 3, "答题中"));
    }
    void Disconnected(int seat) {
        Examinee e;
        Answering(e, seat);
        e.Close();
        ASSERT_TRUE(WaitForCell(seat - 1, 3, "已断线"));
    }
    // The refusal text of a new login for the seat, "" when accepted.
    std::string LoginAgain(int seat) {
        Examinee e;
        EXPECT_TRUE(e.Connect(window->Service().Port()));
        auto answer = e.Login(std::to_string(seat), Name(seat));
        if (!answer) return "<no answer>";
        return answer->refused ? answer->refusal : "";
    }
};

TEST_F(SupervisionTest, StatusResetByRightClickOnTheStatusCell) {
    OpenWindow();
    StartService();
    Examinee e1, e2, e5;
    LoggedIn(e1, 1);
    LoggedIn(e2, 2);
    Disconnected(3);
    Disconnected(4);
    Answering(e5, 5);
    LoggedIn(*std::make_unique<Examinee>(), 6);  // its connection ends, the row stays "已登录"

    struct Case {
        int seat;
        int column;
        MsgAnswer answer;
        std::string question;  // "" when no question is asked
        std::string statusAfter;
        std::string loginAgain;  // refusal of a new login, "" when accepted
    } cases[] = {
        {1, 3, MsgAnswer::Yes, kLoggedInQuestion, "", ""},
        {2, 3, MsgAnswer::No, kLoggedInQuestion, "已登录", "此座位号已登录，不能重复登录！"},
        {3, 3, MsgAnswer::Yes, kDisconnectedQuestion, "", ""},
        {4, 3, MsgAnswer::No, kDisconnectedQuestion, "已断线", "已断线！请报告管理员，等待恢复考试。"},
        {6, 1, MsgAnswer::Yes, "", "已登录", "此座位号已登录，不能重复登录！"},  // the name cell
        {6, 2, MsgAnswer::Yes, "", "已登录", "此座位号已登录，不能重复登录！"},  // the seat cell
        {5, 3, MsgAnswer::Yes, "", "答题中", "此座位号已登录，不能重复登录！"},
        {10, 3, MsgAnswer::Yes, "", "已考试", "已完成考试，不能再登录！"},
        {7, 3, MsgAnswer::Yes, "", "", ""},  // an empty status
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seat " + std::to_string(c.seat) + " column " + std::to_string(c.column));
        messages.Clear();
        messages.QueueAnswer(c.answer);
        RightClick(c.seat - 1, c.column);
        const auto shown = messages.Messages();
        if (c.question.empty()) {
            EXPECT_TRUE(shown.empty());
            messages.Clear();  // drops the unused answer
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.question);
            EXPECT_EQ(shown[0].caption, "提醒");
            EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
            EXPECT_EQ(shown[0].icon, MsgIcon::Question);
        }
        EXPECT_TRUE(WaitForCell(c.seat - 1, 3, QString::fromStdString(c.statusAfter)));
        EXPECT_EQ(window->Service().Rows()[c.seat - 1].status, c.statusAfter);
        EXPECT_EQ(LoginAgain(c.seat), c.loginAgain);
    }
    // Below the rows: nothing.
    messages.Clear();
    RightClick(12, 3);
    EXPECT_TRUE(messages.Messages().empty());
    // The examinee table is not written by a reset.
    EXPECT_EQ(QueryText("select count(*) from examinee where 状态 is not null"), "1");
}

TEST_F(SupervisionTest, StatusThatChangesWhileTheQuestionIsOpenIsLeftAlone) {
    OpenWindow();
    StartService();
    Examinee examinee;
    LoggedIn(examinee, 1);
    // The examinee starts answering while the administrator reads the question.
    test::HookSink sink([&](const Message&) {
        ASSERT_TRUE(examinee.Start());
        ASSERT_TRUE(WaitFor([&] { return window->Service().Rows()[0].status == "答题中"; }));
    });
    ScopedMessageSink scope(&sink);
    sink.recorder.QueueAnswer(MsgAnswer::Yes);
    RightClick(0, 3);
    ASSERT_EQ(sink.recorder.Messages().size(), 1u);
    EXPECT_EQ(sink.recorder.Messages()[0].text, kLoggedInQuestion);
    EXPECT_TRUE(WaitForCell(0, 3, "答题中"));
    WaitFor([] { return false; }, 100ms);  // any late update of the row arrives meanwhile
    EXPECT_EQ(Cell(0, 3), "答题中");
    EXPECT_EQ(window->Service().Rows()[0].status, "答题中");
    EXPECT_EQ(LoginAgain(1), "此座位号已登录，不能重复登录！");
}

TEST_F(SupervisionTest, RightClickOnAnEmptyListAsksNothing) {
    Execute("delete from examinee");
    OpenWindow();
    ASSERT_TRUE(window->Opened());
    auto* list = FindControl<QTableView>(window.get(), CServerDlg::kIdList);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(40, 10));
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(SupervisionTest, ExitQuestionByLiveConnectionsAndInterimDroppedOnlyByTheExitButton) {
    // Never started, close box: the plain question; No keeps the window.
    OpenWindow();
    messages.QueueAnswer(MsgAnswer::No);
    window->close();
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "服务器退出吗？");
    EXPECT_EQ(messages.Messages()[0].caption, "Velmora");
    EXPECT_EQ(messages.Messages()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages.Messages()[0].icon, MsgIcon::None);
    EXPECT_TRUE(window->isVisible());

    // Two clients connected: the exit button warns; No keeps everything.
    StartService();
    Examinee a, b;
    ASSERT_TRUE(a.Connect(window->Service().Port()));
    ASSERT_TRUE(b.Connect(window->Service().Port()));
    ASSERT_TRUE(WaitFor([&] { return window->Service().LiveConnections() == 2; }));
    auto* exit = FindControl<QPushButton>(window.get(), CServerDlg::kIdExit);
    messages.Clear();
    messages.QueueAnswer(MsgAnswer::No);
    QTest::mouseClick(exit, Qt::LeftButton);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "客户端还没有完全退出，要退出吗？");
    EXPECT_EQ(messages.Messages()[0].caption, "Velmora");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Service().IsRunning());
    EXPECT_TRUE(InterimExists());

    // Yes: the service stops (the clients see their connections close) and
    // `interim` goes.
    messages.Clear();
    messages.QueueAnswer(MsgAnswer::Yes);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->Service().IsRunning());
    EXPECT_EQ(window->Service().LiveConnections(), 0u);
    EXPECT_TRUE(a.ClosedByService());
    EXPECT_TRUE(b.ClosedByService());
    EXPECT_FALSE(InterimExists());

    // The close box with Yes stops the service too, but keeps `interim`.
    OpenWindow();
    StartService();
    EXPECT_TRUE(InterimExists());
    messages.Clear();
    messages.QueueAnswer(MsgAnswer::Yes);
    window->close();
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "服务器退出吗？");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->Service().IsRunning());
    EXPECT_TRUE(InterimExists());
    EXPECT_EQ(QueryText("select count(*) from interim"), "0");
}

}  // namespace
}  // namespace vm

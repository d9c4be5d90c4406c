// The login window and the program's window loop, offscreen.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include <gtest/gtest.h>

#include "client/gui/CClientDlg.h"
#include "client/gui/WindowLoop.h"
#include "client/gui/WindowPlacement.h"
#include "client/gui/tests/ClientWindowSupport.h"
#include "tests/support/TestDir.h"

namespace vm {
namespace {

using test::Click;
using test::FakeService;
using test::Find;

// Before each test the shipped databases are copied into the test directory; locks counts
// lock-down takes and releases and is passed to the window loop through FastOptions.
class LoginWindowTest : public test::TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        CopyShippedDatabases();
    }
    // Only the texts of the messages, in the order shown, with captions dropped so they compare
    // against a plain list.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const auto& m : messages.Messages()) texts.push_back(m.text);
        return texts;
    }
    test::LockCounter locks;
};

// Sets the three fields directly, bypassing key input and so the seat field's digit filter.
void Fill(CClientDlg& login, const QString& address, const QString& name, const QString& seat) {
    Find<QLineEdit>(&login, CClientDlg::IDC_IP)->setText(address);
    Find<QLineEdit>(&login, CClientDlg::IDC_NAME)->setText(name);
    Find<QLineEdit>(&login, CClientDlg::IDC_SEAT)->setText(seat);
}

TEST_F(LoginWindowTest, FillsTheWorkAreaWithTheControlsAroundItsMiddle) {
    CClientDlg login;
    login.show();
    // Once shown, the window covers exactly the work area.
    EXPECT_EQ(login.geometry(), WorkArea());
    // The control block is 200 by 188 pixels and centred, with x0 and y0 as its top-left corner.
    // Example: a 1000x700 work area gives x0 = 400 and y0 = 256, so the address field sits at
    // (460, 256). The marquee sits 110 pixels above the block and spans 18/20 of the width,
    // starting at w/20.
    const int w = login.width(), h = login.height(), x0 = (w - 200) / 2, y0 = (h - 188) / 2;
    struct Case {
        int id;
        QRect rect;
        const char* text;
    };
    const Case cases[] = {
        {CClientDlg::IDC_IP_LABEL, {x0, y0 + 2, 50, 28}, "IP输入"},
        {CClientDlg::IDC_IP, {x0 + 60, y0, 150, 30}, ""},
        {CClientDlg::IDC_NAME_LABEL, {x0, y0 + 50, 50, 28}, "考生名"},
        {CClientDlg::IDC_NAME, {x0 + 60, y0 + 48, 150, 30}, ""},
        {CClientDlg::IDC_SEAT_LABEL, {x0, y0 + 98, 50, 28}, "座位号"},
        {CClientDlg::IDC_SEAT, {x0 + 60, y0 + 96, 150, 30}, ""},
        {CClientDlg::IDC_LOGIN, {x0 + 24, y0 + 152, 68, 32}, "登录"},
        {CClientDlg::IDC_EXIT, {x0 + 118, y0 + 152, 68, 32}, "退出"},
        {CClientDlg::IDC_MARQUEE, {w / 20, y0 - 110, w * 18 / 20, 50}, ""},
    };
    for (const auto& c : cases) {
        QWidget* control = Find(&login, c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), c.rect) << c.id;
        // Only labels and buttons have their text checked; edit fields are matched by geometry
        // alone.
        if (auto* label = qobject_cast<QLabel*>(control)) EXPECT_EQ(label->text(), c.text) << c.id;
        if (auto* button = qobject_cast<QPushButton*>(control)) EXPECT_EQ(button->text(), c.text) << c.id;
    }
    EXPECT_TRUE(login.windowFlags() & Qt::FramelessWindowHint);  // no caption to drag
    EXPECT_FALSE(login.windowIcon().isNull());
}

TEST_F(LoginWindowTest, MarqueeGrowsInMagentaFromTheRightAndStartsAgain) {
    CClientDlg login;
    login.show();
    auto* line = Find<QLabel>(&login, CClientDlg::IDC_MARQUEE);
    EXPECT_EQ(line->font().pointSize(), 20);
    EXPECT_EQ(line->font().family(), "宋体");
    EXPECT_EQ(line->palette().color(QPalette::WindowText), QColor(255, 0, 255));
    EXPECT_EQ(line->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    // The line grows by 2 bytes per tick: 3 ticks give 6 bytes, and 7 ticks give 14.
    for (int i = 0; i < 3; ++i) login.OnTimer();
    EXPECT_EQ(line->text(), "Quorva");
    for (int i = 0; i < 4; ++i) login.OnTimer();
    EXPECT_EQ(line->text(), "Quorvane软件不");  // 14 bytes: whole characters only
    // It leaves the box and starts again from nothing.
    int ticks = 0;
    // Ticks until Position() wraps back to 0, capped at 10000 so a marquee that never restarts
    // fails the test instead of hanging.
    while (login.Line().Position() != 0 && ticks < 10000) {
        login.OnTimer();
        ++ticks;
    }
    EXPECT_LT(ticks, 10000);
    EXPECT_EQ(line->text(), "");
}

TEST_F(LoginWindowTest, SeatNumberTakesDigitsOnly) {
    CClientDlg login;
    login.show();
    auto* seat = Find<QLineEdit>(&login, CClientDlg::IDC_SEAT);
    seat->setFocus();
    // keyClicks types one character at a time through the field's input check; the letter and the
    // dash are refused.
    QTest::keyClicks(seat, "1a2-3");
    EXPECT_EQ(seat->text(), "123");
}

// Enter, Esc and Space reach no control and end nothing; dragging the window
// by its top edge does not move it.
TEST_F(LoginWindowTest, EnterEscSpaceAndDragsDoNothing) {
    CClientDlg login;
    login.show();
    auto* loginButton = Find<QPushButton>(&login, CClientDlg::IDC_LOGIN);
    loginButton->setFocus();
    for (auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // Each key goes both to the focused button and to the window itself, so that neither the
        // button nor the window's own key handling may react.
        QTest::keyClick(loginButton, key);
        QTest::keyClick(&login, key);
    }
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(messages.Messages().empty());  // "登录" was not pressed with its empty fields
    const QPoint before = login.pos();
    // Press near the top-left corner, where a caption drag would start, then move and release,
    // then double-click there.
    QTest::mousePress(&login, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&login, QPoint(200, 150));
    QTest::mouseRelease(&login, Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseDClick(&login, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(login.pos(), before);
    EXPECT_TRUE(login.isVisible());
}

// A blank field or an incomplete address: the message, and nothing else: no
// lock-down, no connection, the login window stays.
TEST_F(LoginWindowTest, EmptyFieldsKeepTheLoginWindow) {
    struct Case {
        QString address, name, seat;
    };
    // The last two addresses have only three parts or end in a dot; they must be refused like the
    // blank fields.
    const Case cases[] = {
        {"", "张三", "1"}, {"127.0.0.1", "", "1"}, {"127.0.0.1", "张三", ""},
        {"192.168.1", "张三", "1"}, {"127.0.0.", "张三", "1"},
    };
    // The service only reads until the connection closes; since no case may connect, it must
    // receive nothing.
    FakeService service([](FakeService::Peer& p) { p.ReadUntilClosed(); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + "/" + c.name.toStdString() + "/" + c.seat.toStdString());
        messages.Clear();
        bool stayed = false;
        ClientWindowsHooks hooks;
        // loginOpening runs when the loop creates a login window; the zero-delay timer puts off
        // filling and clicking until the event loop is running.
        hooks.loginOpening = [&](CClientDlg& login) {
            QTimer::singleShot(0, &login, [&] {
                Fill(login, c.address, c.name, c.seat);
                Click(&login, CClientDlg::IDC_LOGIN);
                // Read right after the login click, before Exit closes the window and ends
                // RunClientWindows with 0.
                stayed = login.isVisible();
                Click(&login, CClientDlg::IDC_EXIT);
            });
        };
        EXPECT_EQ(RunClientWindows(test::FastOptions(service.Port(), locks), hooks), 0);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(Shown(), std::vector<std::string>{"IP、考生名、座位号均不能为空！"});
    }
    // No case took the lock-down.
    EXPECT_EQ(locks.taken, 0);
    service.Finish();
    EXPECT_TRUE(service.Received().empty());
}

// Every failure of the login conversation shows its message and ends the
// program (exit code 1), with the lock-down taken and released again.
TEST_F(LoginWindowTest, FailedLoginConversationEndsTheProgram) {
    struct Case {
        const char* what;
        FakeService::Script script;
        std::string message;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"refused", test::Serve({}, "座位号或考生名错误，登录失败！"), "座位号或考生名错误，登录失败！", {0}},
        {"closed", [](FakeService::Peer& p) { p.Read(); p.Close(); }, "接收登录应答失败！", {0}},
        {"silent", [](FakeService::Peer& p) { p.ReadUntilClosed(); }, "接收登录应答失败！", {0}},
        {"no paper",
         [](FakeService::Peer& p) {
             p.Read();
             // A login answer header with the 3-byte body "60|", after which no paper is ever
             // sent, so the client fails while waiting for it.
             p.Send(proto::EncodeHeader(proto::kLoginAnswer, 3) + "60|");
             p.ReadUntilClosed();
         },
         "接收试卷失败！", {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.Clear();
        FakeService service(c.script);
        ClientWindowsHooks hooks;
        hooks.loginOpening = [&](CClientDlg& login) {
            QTimer::singleShot(0, &login, [&] {
                Fill(login, "127.0.0.1", "张三", "12");
                Click(&login, CClientDlg::IDC_LOGIN);
            });
        };
        auto options = test::FastOptions(service.Port(), locks);
        // A short reply timeout keeps the silent and no-paper cases quick.
        options.connection.replyTimeout = std::chrono::milliseconds(300);
        // Each case must take the lock-down exactly once and hold none when the program ends.
        const int taken = locks.taken;
        EXPECT_EQ(RunClientWindows(options, hooks), 1);
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(messages.Messages()[0].caption, "提示");
        EXPECT_EQ(locks.taken, taken + 1);
        EXPECT_EQ(locks.Held(), 0);
        service.Join();
        EXPECT_EQ(test::Codes(service), c.codes);
    }

    // Nothing listens on the port.
    messages.Clear();
    std::uint16_t port = 0;
    {
        // An acceptor on an ephemeral loopback port, closed again at the end of the block, so the
        // port is known and nothing is listening on it any more.
        asio::io_context io;
        asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = a.local_endpoint().port();
    }
    ClientWindowsHooks hooks;
    hooks.loginOpening = [&](CClientDlg& login) {
        QTimer::singleShot(0, &login, [&] {
            Fill(login, "127.0.0.1", "张三", "12");
            Click(&login, CClientDlg::IDC_LOGIN);
        });
    };
    EXPECT_EQ(RunClientWindows(test::FastOptions(port, locks), hooks), 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"服务器未开启，或连接服务器失败！"});
    EXPECT_EQ(locks.Held(), 0);
}

// "返回" ends the exam window and the loop opens a fresh login window: the
// call stack is as deep in the third login window as in the first, the old
// windows are gone, and the lock-down stays on until the program ends.
TEST_F(LoginWindowTest, ReturnOpensAFreshLoginWindowWithoutNesting) {
    // kRounds logins each followed by a return, then one more login window that exits, so kRounds
    // + 1 stack-depth samples are expected.
    constexpr int kRounds = 3;
    // The service accepts kRounds connections and serves each the same paper.
    FakeService service(test::Serve(test::PaperOf(2, 1, 1)), kRounds);
    std::vector<std::uintptr_t> depths;
    std::vector<int> locksHeldAtLogin;
    QPointer<CExam> previousExam;
    QPointer<CClientDlg> previousLogin;
    bool oldWindowsGone = true;
    int round = 0;
    ClientWindowsHooks hooks;
    hooks.loginOpening = [&](CClientDlg& login) {
        // A window from the previous round still alive when a new one opens means it was not
        // destroyed; a QPointer becomes null once its object is deleted.
        if (previousExam || previousLogin) oldWindowsGone = false;
        previousLogin = &login;
        QTimer::singleShot(0, &login, [&] {
            // Frame address of the deferred lambda as called from the event loop; it stays the
            // same across rounds only if each new login window runs at the same depth rather than
            // inside the previous window's call.
            depths.push_back(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
            locksHeldAtLogin.push_back(locks.Held());
            EXPECT_TRUE(Find<QLineEdit>(&login, CClientDlg::IDC_NAME)->text().isEmpty());
            if (++round > kRounds) {
                Click(&login, CClientDlg::IDC_EXIT);
                return;
            }
            Fill(login, "127.0.0.1", "张三", "12");
            Click(&login, CClientDlg::IDC_LOGIN);
        });
    };
    hooks.examOpening = [&](CExam& exam) {
        if (previousExam) oldWindowsGone = false;
        previousExam = &exam;
        // Clicks the return button as soon as the exam window's event processing starts.
        QTimer::singleShot(0, &exam, [&exam] { Click(&exam, CExam::IDC_RETURN); });
    };
    EXPECT_EQ(RunClientWindows(test::FastOptions(service.Port(), locks), hooks), 0);
    ASSERT_EQ(depths.size(), static_cast<std::size_t>(kRounds + 1));
    for (auto depth : depths) EXPECT_EQ(depth, depths[0]);
    EXPECT_TRUE(oldWindowsGone);
    // No lock-down is held at the first login; at each later login one is held, and it is released
    // only when the program ends.
    EXPECT_EQ(locksHeldAtLogin, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(locks.taken, kRounds);
    EXPECT_EQ(locks.Held(), 0);
    EXPECT_TRUE(messages.Messages().empty());
    service.Join();
    auto codes = test::Codes(service);  // three connections, each 0, 1, 5
    // Connections may finish in any order, so the codes are sorted before comparing.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 1, 1, 1, 5, 5, 5}));
}

}  // namespace
}  // namespace vm

// The exam service window: its list, texts, start, clock and keys, over a
// real service on a free port and real examinee connections.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "common/gui/Controls.h"
#include "server/service/HostAddress.h"
#include "server/service/gui/tests/WindowFixture.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using gui::FindControl;

// Three examinees are seeded before each test. Seats 1 and 2 have no status, score or time. Seat 3
// already has the done status, a score and a time, so the list opens with two blank rows and one
// finished row.
class ServiceWindowTest : public test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        AddExaminee("张三", "1");
        AddExaminee("李四", "2");
        AddExaminee("王五", "3", std::string(kStatusDone));
        Execute("update examinee set 得分='88',用时='00:40:00' where 座位号='3'");
    }

    // Looks the id up as a label, then as a button, then as a line edit, and returns the text of
    // the first match. An unknown id yields a placeholder naming the id, so a failed comparison
    // shows which control was not found instead of an empty string.
    QString Text(int id) const {
        if (auto* label = FindControl<QLabel>(window.get(), id)) return label->text();
        if (auto* button = FindControl<QPushButton>(window.get(), id)) return button->text();
        if (auto* edit = FindControl<QLineEdit>(window.get(), id)) return edit->text();
        return QStringLiteral("<no control %1>").arg(id);
    }
};

TEST_F(ServiceWindowTest, ListMirrorsTheExamineeTableAndTheWindowShowsItsTexts) {
    OpenWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvane — 考试服务"));
    auto* list = FindControl<QTableView>(window.get(), CServerDlg::kIdList);
    ASSERT_NE(list, nullptr);
    const QStringList titles = {"序号", "姓名", "座位号", "状态", "成绩", "用时"};
    // The number column is 45 wide and each of the other five is 120.
    const int widths[] = {45, 120, 120, 120, 120, 120};
    ASSERT_EQ(list->model()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        EXPECT_EQ(list->columnWidth(c), widths[c]) << c;
    }
    // Seats 1 and 2 show empty status, score and time because SetUp wrote none for them.
    const QStringList rows[] = {{"1", "张三", "1", "", "", ""},
                                {"2", "李四", "2", "", "", ""},
                                {"3", "王五", "3", "已考试", "88", "00:40:00"}};
    ASSERT_EQ(list->model()->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(Cell(r, c), rows[r][c]) << r << "," << c;
            // Alignment is checked on every cell, the empty ones included.
            EXPECT_EQ(list->model()->index(r, c).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        }
    }
    EXPECT_TRUE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    EXPECT_EQ(Text(CServerDlg::kIdBanner), QStringLiteral("***有限公司\n期末考试"));
    auto* banner = FindControl<QLabel>(window.get(), CServerDlg::kIdBanner);
    EXPECT_EQ(banner->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(Text(CServerDlg::kIdStart), QStringLiteral("开启\n考试服务"));
    EXPECT_TRUE(FindControl<QPushButton>(window.get(), CServerDlg::kIdStart)->isEnabled());
    // The start-time label stays empty until the service has been started.
    EXPECT_EQ(Text(CServerDlg::kIdStartTime), QString());
    EXPECT_EQ(Text(CServerDlg::kIdPaperInfo), QStringLiteral("考卷信息"));
    EXPECT_EQ(Text(CServerDlg::kIdExit), QStringLiteral("退出"));
    auto* address = FindControl<QLineEdit>(window.get(), CServerDlg::kIdAddress);
    ASSERT_NE(address, nullptr);
    // The address field shows this machine's IPv4 address for reading only, so it is disabled.
    EXPECT_EQ(address->text().toStdString(), ThisMachineIPv4());
    EXPECT_FALSE(address->isEnabled());
    auto* picture = FindControl<QLabel>(window.get(), CServerDlg::kIdPicture);
    ASSERT_NE(picture, nullptr);
    // The picture is kLogoSize square.
    EXPECT_EQ(picture->pixmap().size(), QSize(120, 120));
    // Opening the window must not raise any message box.
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ServiceWindowTest, LoginStartAndHandInChangeOnlyThatRow) {
    OpenWindow();
    StartService();
    EXPECT_EQ(Text(CServerDlg::kIdStart), QStringLiteral("考试服务\n已运行"));
    EXPECT_FALSE(FindControl<QPushButton>(window.get(), CServerDlg::kIdStart)->isEnabled());
    // After starting, the label holds the caption, a blank line, and the start time as hh:mm:ss.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^开启服务时间：\n\n\\d\\d:\\d\\d:\\d\\d$"))
                    .match(Text(CServerDlg::kIdStartTime))
                    .hasMatch())
        << Text(CServerDlg::kIdStartTime).toStdString();

    auto snapshot = [&](int row) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) cells << Cell(row, c);
        return cells;
    };
    // Rows 0 and 2 are recorded before the examinee acts, so the end of the test can show that
    // only row 1 changed.
    const QStringList first = snapshot(0), third = snapshot(2);
    test::Examinee examinee;
    ASSERT_TRUE(examinee.Connect(window->Service().Port()));
    // Login answers with an optional reply; when the login is refused, `refusal` carries the
    // reason.
    auto answer = examinee.Login("2", "李四");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->refused) << answer->refusal;
    ASSERT_TRUE(examinee.Confirm());
    // Status changes come from the service's threads and reach the list through the model's queue,
    // so the test waits for the cell rather than reading it at once.
    EXPECT_TRUE(WaitForCell(1, 3, "已登录"));
    ASSERT_TRUE(examinee.Start());
    EXPECT_TRUE(WaitForCell(1, 3, "答题中"));
    // A hand-in of 3725 seconds is 1 h 2 min 5 s and shows as "01:02:05". The score 85.5 is shown
    // as given.
    ASSERT_TRUE(examinee.HandIn("2", 85.5, 3725));
    EXPECT_TRUE(WaitForCell(1, 3, "已考试"));
    EXPECT_EQ(snapshot(1), (QStringList{"2", "李四", "2", "已考试", "85.5", "01:02:05"}));
    EXPECT_EQ(snapshot(0), first);
    EXPECT_EQ(snapshot(2), third);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ServiceWindowTest, AScoreThatCannotBeStoredIsShownWithoutHoldingUpTheService) {
    // The trigger aborts every update of the examinee table, so storing any score fails.
    Execute("create trigger refuse_scores before update on examinee begin select raise(abort, 'full'); end");
    OpenWindow();
    StartService();
    test::Examinee first, second;
    for (auto [e, seat, name] : {std::tuple{&first, "1", "张三"}, std::tuple{&second, "2", "李四"}}) {
        ASSERT_TRUE(e->Connect(window->Service().Port()));
        ASSERT_TRUE(e->Login(seat, name));
        ASSERT_TRUE(e->Confirm());
        ASSERT_TRUE(e->Start());
    }
    ASSERT_TRUE(WaitForCell(1, 3, "答题中"));
    // The first notice box stays open while the service goes on: the second
    // hand-in is handled and shown meanwhile.
    std::vector<std::string> shownRows;
    // The hook runs whenever a message is shown. On the first message, while that notice is still
    // pending, it makes the second examinee hand in and waits for row 1 to show done. This proves
    // the service keeps handling hand-ins meanwhile. Each call also records row 1's status.
    test::HookSink sink([&](const Message&) {
        if (shownRows.empty()) {
            EXPECT_TRUE(second.HandIn("2", 70, 1800));
            EXPECT_TRUE(WaitForCell(1, 3, "已考试"));
        }
        shownRows.push_back(Cell(1, 3).toStdString());
    });
    ScopedMessageSink scope(&sink);
    ASSERT_TRUE(first.HandIn("1", 85.5, 3725));
    // One notice is expected for each failed hand-in.
    ASSERT_TRUE(WaitFor([&] { return sink.recorder.Messages().size() == 2; }));
    const auto shown = sink.recorder.Messages();
    // Seat 2's 1800 seconds give "00:30:00", and its score 70 is shown without decimals.
    EXPECT_EQ(shown[0].text, "座位号1的成绩未能写入server.mdb，请记下：得分85.5，用时01:02:05，交卷时间2026-12-15 10:31:07。");
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_EQ(shown[1].text, "座位号2的成绩未能写入server.mdb，请记下：得分70，用时00:30:00，交卷时间2026-12-15 10:31:07。");
    // Although storing failed, row 0 still shows the finished status and the score.
    EXPECT_EQ(Cell(0, 3), "已考试");
    EXPECT_EQ(Cell(0, 4), "85.5");
}

TEST_F(ServiceWindowTest, TheWindowsMinuteCheckMarksASilentExamineeLost) {
    OpenWindow();
    // The clock is atomic because the service reads it from its own threads while the test thread
    // advances it.
    std::atomic<long long> nowMs{1'000'000};
    window->Service().SetClock([&] { return ServiceClock::time_point(std::chrono::milliseconds(nowMs.load())); });
    auto* check = window->findChild<QTimer*>("heartbeatTimer");
    ASSERT_NE(check, nullptr);
    // The check only runs while the service is running.
    EXPECT_FALSE(check->isActive());
    StartService();
    EXPECT_TRUE(check->isActive());
    EXPECT_EQ(check->interval(), 60'000);

    test::Examinee examinee;
    ASSERT_TRUE(examinee.Connect(window->Service().Port()));
    ASSERT_TRUE(examinee.Login("1", "张三"));
    ASSERT_TRUE(examinee.Confirm());
    // One connection's messages are handled in order: once the row shows
    // "答题中", the heartbeat before it has been seen.
    ASSERT_TRUE(examinee.Heartbeat());
    ASSERT_TRUE(examinee.Start());
    ASSERT_TRUE(WaitForCell(0, 3, "答题中"));
    // The clock jumps 121 s past the examinee's last heartbeat.
    nowMs += 121'000;
    // Restarting the timer with a 10 ms interval lets the next check run without waiting a minute.
    check->start(10);  // the minute, shortened
    EXPECT_TRUE(WaitForCell(0, 3, "已断线"));
    // A lost examinee also has its connection closed by the service.
    EXPECT_TRUE(examinee.ClosedByService());
    // Seat 2 never connected, and the check leaves its row untouched.
    EXPECT_EQ(Cell(1, 3), "");
}

TEST_F(ServiceWindowTest, StartOnATakenPortShowsTheMessageAndASecondPressSucceeds) {
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zero-initialised port with INADDR_ANY lets the system pick a free port. getsockname then
    // reads back which port was chosen, and the listening socket keeps it taken.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::uint16_t port = ntohs(addr.sin_port);

    // The window's service is told to use the occupied port.
    OpenWindow(Settings(), port);
    auto* start = FindControl<QPushButton>(window.get(), CServerDlg::kIdStart);
    QTest::mouseClick(start, Qt::LeftButton);
    // The failed bind shows exactly one message. The service is not running, the button keeps its
    // start text and stays enabled, and no start time appears.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "绑定套接字错误!");
    EXPECT_FALSE(window->Service().IsRunning());
    EXPECT_EQ(start->text(), QStringLiteral("开启\n考试服务"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(Text(CServerDlg::kIdStartTime), QString());

    // Closing the holder frees the port, so the second press binds that same port.
    close(holder);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(window->Service().IsRunning());
    EXPECT_EQ(window->Service().Port(), port);
    EXPECT_EQ(start->text(), QStringLiteral("考试服务\n已运行"));
    EXPECT_FALSE(start->isEnabled());
    // No further message is shown; the only one is still the bind error from the first press.
    EXPECT_EQ(messages.Messages().size(), 1u);
    test::Examinee examinee;
    ASSERT_TRUE(examinee.Connect(port));
    ASSERT_TRUE(examinee.Login("1", "张三"));
}

TEST_F(ServiceWindowTest, OpeningFailureShowsItsMessageAndKeepsTheStartDisabled) {
    // In each case one table is renamed away so that opening cannot read it. The window must
    // report that it did not open, show the matching message first, and keep Start disabled, and
    // clicking Start must not run the service. The question-bank case uses "随机卷" settings.
    struct Case {
        const char* what;
        std::string statement;
        ExamSettings settings;
        std::string message;
    } cases[] = {
        {"examinee table unreadable", "alter table examinee rename to examinee_away", Settings(),
         kOpenExamineesUnreadable},
        {"question bank unreadable", "alter table question rename to question_away", Settings("随机卷"),
         "无法读取题库，不能组卷！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Execute(c.statement);
        messages.Clear();
        OpenWindow(c.settings);
        EXPECT_FALSE(window->Opened());
        // Other messages may follow the first one, so only the front message is compared.
        ASSERT_FALSE(messages.Messages().empty());
        EXPECT_EQ(messages.Messages().front().text, c.message);
        auto* start = FindControl<QPushButton>(window.get(), CServerDlg::kIdStart);
        EXPECT_FALSE(start->isEnabled());
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_FALSE(window->Service().IsRunning());
        // The window is destroyed before the table is renamed back, so the next case starts from
        // intact tables plus its own rename.
        window.reset();
        // The reverse rename is chosen by whether the statement names the examinee table.
        Execute(c.statement.find("examinee") != std::string::npos
                    ? "alter table examinee_away rename to examinee"
                    : "alter table question_away rename to question");
    }
}

// ClockText with true separates date and time with an ordinary space; with false it uses the
// ideographic space U+3000. Month, day, hour, minute and second are each padded to two digits, so
// 9:05:07 becomes "09:05:07".
TEST_F(ServiceWindowTest, ClockShowsAnOrdinaryBlankFirstAndTheIdeographicSpaceFromTheFirstTick) {
    const QDateTime at(QDate(2026, 3, 5), QTime(9, 5, 7));
    EXPECT_EQ(CServerDlg::ClockText(at, true), QStringLiteral("2026年03月05日 09:05:07"));
    EXPECT_EQ(CServerDlg::ClockText(at, false), QStringLiteral("2026年03月05日\u300009:05:07"));
    const QDateTime evening(QDate(2026, 12, 31), QTime(23, 59, 59));
    EXPECT_EQ(CServerDlg::ClockText(evening, false), QStringLiteral("2026年12月31日\u300023:59:59"));

    // Right after opening, the clock shows the ordinary-space form. Within three seconds a tick
    // must replace it with the ideographic form.
    OpenWindow();
    const QRegularExpression first(QStringLiteral("^\\d{4}年\\d\\d月\\d\\d日 \\d\\d:\\d\\d:\\d\\d$"));
    const QRegularExpression later(QStringLiteral("^\\d{4}年\\d\\d月\\d\\d日\u3000\\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(first.match(Text(CServerDlg::kIdClock)).hasMatch()) << Text(CServerDlg::kIdClock).toStdString();
    EXPECT_TRUE(WaitFor([&] { return later.match(Text(CServerDlg::kIdClock)).hasMatch(); }, 3s))
        << Text(CServerDlg::kIdClock).toStdString();
}

// The settings are given as single, judge, multi, name, minutes, option, but the message lists
// option, name, single, judge, multi, then minutes with "分钟". In the second case, the empty judge
// count and empty name appear as nothing after the colon.
TEST_F(ServiceWindowTest, PaperInformationShowsTheSixTextsAsReceived) {
    struct Case {
        ExamSettings settings;
        std::string text;
    } cases[] = {
        {{"10", "5", "5", "期末考试", "60", "随机卷"},
         "考卷选项：随机卷\n考试名称：期末考试\n单选题数：10\n判断题数：5\n多选题数：5\n考试用时：60分钟\n"},
        {{"3", "", "2", "", "45", "AB卷"},
         "考卷选项：AB卷\n考试名称：\n单选题数：3\n判断题数：\n多选题数：2\n考试用时：45分钟\n"},
    };
    for (const Case& c : cases) {
        OpenWindow(c.settings);
        // Messages are cleared after opening, so only the paper-information box is counted.
        messages.Clear();
        QTest::mouseClick(FindControl<QPushButton>(window.get(), CServerDlg::kIdPaperInfo), Qt::LeftButton);
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].text, c.text);
        EXPECT_EQ(messages.Messages()[0].caption, "提示");
        // The box has the caption "提示" and only an OK button.
        EXPECT_EQ(messages.Messages()[0].buttons, MsgButtons::Ok);
    }
}

TEST_F(ServiceWindowTest, EnterAndEscDoNothing) {
    OpenWindow();
    // The window is made active so that key clicks reach the widget that has focus.
    QApplication::setActiveWindow(window.get());
    auto* start = FindControl<QPushButton>(window.get(), CServerDlg::kIdStart);
    auto* list = FindControl<QTableView>(window.get(), CServerDlg::kIdList);
    // Each key is sent to the window, the start button and the list in turn.
    for (QWidget* target : {static_cast<QWidget*>(window.get()), static_cast<QWidget*>(start),
                            static_cast<QWidget*>(list)}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(target, key);
            // Processing events lets any reaction queued by the key run before the checks.
            QApplication::processEvents();
        }
    }
    EXPECT_TRUE(window->isVisible());
    // The window stays open, and neither the exit question nor any other box appears.
    EXPECT_TRUE(messages.Messages().empty());  // no exit question either
    // No key starts the service.
    EXPECT_FALSE(window->Service().IsRunning());
}

}  // namespace
}  // namespace vm

/*
 * Tests of the self-closing notice dialog. The Notice helper fills in the message, caption and
 * seconds and shows the dialog. Most tests then call OnTimer by hand to step the countdown, or
 * close the dialog with OK, Enter, Esc or the close box, and check what it shows, whether it is
 * visible, its result and whether it is still counting. The last test runs ShowTimedMessage
 * modally over an owner window whose own timer keeps firing, and shortens the tick from inside the
 * dialog once it opens.
 */
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "client/gui/CMyMsgDlg.h"
#include "common/gui/Controls.h"
#include "common/gui/KeyFilter.h"
#include "tests/support/QtTestHelpers.h"

namespace vm {
namespace {

using gui::FindControl;

// Reads the seconds label by its id; it stays empty until the first tick has run.
QString SecondsShown(const CMyMsgDlg& dlg) {
    return FindControl<QLabel>(&dlg, CMyMsgDlg::IDC_SECONDS)->text();
}

struct Notice {
    CMyMsgDlg dlg;
    // The message, caption and seconds are set before show(), so a freshly built notice already
    // reports CountingDown for a positive count.
    explicit Notice(int seconds, QWidget* owner = nullptr) : dlg(owner) {
        dlg.SetMessage("已经是第1题了！");
        dlg.SetCaption("考试系统提示");
        dlg.SetSeconds(seconds);
        dlg.show();
    }
};

TEST(CMyMsgDlgTest, CountsDownFromTheFirstTickAndClosesAtZero) {
    Notice n(5);
    EXPECT_EQ(n.dlg.windowTitle(), "考试系统提示");
    EXPECT_EQ(FindControl<QLabel>(&n.dlg, CMyMsgDlg::IDC_MESSAGE)->text(), "已经是第1题了！");
    EXPECT_EQ(SecondsShown(n.dlg), "");  // nothing during the first second
    EXPECT_TRUE(n.dlg.CountingDown());

    // With 5 seconds each OnTimer takes one off and shows it as two digits: 04, 03, 02, 01 while
    // the dialog stays open, then 00 on the fifth tick, which accepts and hides it.
    for (const char* shown : {"04", "03", "02", "01"}) {
        n.dlg.OnTimer();
        EXPECT_EQ(SecondsShown(n.dlg), shown);
        EXPECT_TRUE(n.dlg.isVisible()) << shown;
    }
    n.dlg.OnTimer();
    EXPECT_EQ(SecondsShown(n.dlg), "00");
    EXPECT_FALSE(n.dlg.isVisible());
    EXPECT_EQ(n.dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(n.dlg.CountingDown());
}

TEST(CMyMsgDlgTest, OkClosesAtOnceAndStopsTheCountdown) {
    Notice n(10);
    QTest::mouseClick(FindControl<QPushButton>(&n.dlg, CMyMsgDlg::IDC_OK), Qt::LeftButton);
    EXPECT_FALSE(n.dlg.isVisible());
    EXPECT_EQ(n.dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(n.dlg.CountingDown());
    // The click comes before any tick, so the count is still the 10 it was given.
    EXPECT_EQ(n.dlg.SecondsLeft(), 10);
}

TEST(CMyMsgDlgTest, EnterEscAndTheCloseBoxCloseIt) {
    // Over a window that swallows Enter and Esc itself, as the exam window does.
    QWidget exam;
    // The owner swallows Enter and Esc itself, yet the notice above it must still close on them.
    gui::KeyFilter::Install(&exam, gui::KeyFilter::Space::Swallow);
    exam.show();
    const std::function<void(CMyMsgDlg&)> ways[] = {
        [](CMyMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Return); },
        [](CMyMsgDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](CMyMsgDlg& d) { d.close(); },
    };
    for (const auto& closeIt : ways) {
        // A fresh notice per way of closing, owned by the exam window, which must stay shown
        // afterwards.
        Notice n(5, &exam);
        closeIt(n.dlg);
        EXPECT_FALSE(n.dlg.isVisible());
        EXPECT_FALSE(n.dlg.CountingDown());
    }
    EXPECT_TRUE(exam.isVisible());
}

TEST(CMyMsgDlgTest, NoPositiveSecondsNeverClosesByItself) {
    for (int seconds : {0, -3}) {
        SCOPED_TRACE(seconds);
        Notice n(seconds);
        // A 1 ms tick with a 30 ms wait would finish any real countdown, so the dialog staying
        // open shows that 0 and -3 start none.
        n.dlg.SetTickPeriod(std::chrono::milliseconds(1));
        EXPECT_FALSE(n.dlg.CountingDown());
        QTest::qWait(30);  // thirty ticks' worth of time
        EXPECT_TRUE(n.dlg.isVisible());
        EXPECT_EQ(SecondsShown(n.dlg), "");
        QTest::mouseClick(FindControl<QPushButton>(&n.dlg, CMyMsgDlg::IDC_OK), Qt::LeftButton);
        EXPECT_FALSE(n.dlg.isVisible());
    }
}

TEST(CMyMsgDlgTest, LayoutHasTheButtonBelowTheWhitePanel) {
    Notice n(5);
    auto* panel = FindControl<QLabel>(&n.dlg, CMyMsgDlg::IDC_PANEL);
    auto* ok = FindControl<QPushButton>(&n.dlg, CMyMsgDlg::IDC_OK);
    ASSERT_TRUE(panel && ok);
    EXPECT_EQ(ok->text(), "确定");
    EXPECT_EQ(panel->width(), n.dlg.width());
    // Qt rectangles end at their last pixel, so the button's top must lie strictly below the
    // panel's bottom.
    EXPECT_GT(ok->geometry().top(), panel->geometry().bottom());
    EXPECT_LT(ok->geometry().bottom(), n.dlg.height());
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_NE(n.dlg.findChildren<QLabel*>().size(), 0);
    for (QLabel* l : n.dlg.findChildren<QLabel*>()) {
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_EQ(l->palette().color(QPalette::Window), QColor(Qt::white));
        EXPECT_TRUE(n.dlg.rect().contains(l->geometry())) << l->objectName().toStdString();
    }
}

TEST(CMyMsgDlgTest, ShowTimedMessageRunsModallyWhileTheOwnersTimersGoOn) {
    QWidget exam;
    exam.show();
    int ownerTicks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ownerTicks; });
    clock.start(1);

    QString title, text;
    int secondsAtClose = -1, result = -1;
    // Runs once the modal notice opens. It reads the title and text, records the result and
    // remaining seconds when the dialog finishes, and shortens the tick so five seconds take about
    // 25 ms.
    test::WhenModalOpens([&](QWidget* w) {
        auto* dlg = qobject_cast<CMyMsgDlg*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        text = FindControl<QLabel>(dlg, CMyMsgDlg::IDC_MESSAGE)->text();
        QObject::connect(dlg, &QDialog::finished, [&, dlg](int r) {
            result = r;
            secondsAtClose = dlg->SecondsLeft();
        });
        dlg->SetTickPeriod(std::chrono::milliseconds(5));  // five seconds go by quickly
    });
    // Blocks until the notice closes by itself; ownerTicks rising meanwhile shows that the modal
    // loop still serves the owner's 1 ms timer.
    ShowTimedMessage(&exam, "考试时间到，强制交卷!", "提醒", 5);

    EXPECT_EQ(title, "提醒");
    EXPECT_EQ(text, "考试时间到，强制交卷!");
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(secondsAtClose, 0);
    EXPECT_GT(ownerTicks, 0);
}

}  // namespace
}  // namespace vm

/*
 * Checks the built box without showing it, then shows boxes through the sink while a helper clicks
 * a chosen button once the modal box opens, including a box asked for from a worker thread, which
 * has to run on the GUI thread.
 */
#include <atomic>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include "common/gui/QtMessageSink.h"
#include "tests/support/QtTestHelpers.h"

namespace vm::gui {
namespace {

struct BoxCase {
    Message message;
    QMessageBox::Icon icon;
    QStringList buttons;  // texts, in order
};

TEST(QtMessageSinkTest, BoxCarriesExactTextCaptionButtonsAndIcon) {
    // Each case pairs a message with the icon and button texts its box must have; None gives no
    // icon and Error maps to Critical.
    const BoxCase cases[] = {
        {{"请输入考生姓名", "提示", MsgButtons::Ok, MsgIcon::None}, QMessageBox::NoIcon, {"确定"}},
        {{"确定要清空成绩吗？", "提醒", MsgButtons::YesNo, MsgIcon::Question},
         QMessageBox::Question,
         {"是(&Y)", "否(&N)"}},
        {{"确定退出考试服务吗？", "提醒", MsgButtons::YesNo, MsgIcon::None}, QMessageBox::NoIcon,
         {"是(&Y)", "否(&N)"}},
        {{"单选题数量不足", "警告", MsgButtons::Ok, MsgIcon::Warning}, QMessageBox::Warning, {"确定"}},
        {{"文件格式错误", "Yirn提示", MsgButtons::Ok, MsgIcon::Error}, QMessageBox::Critical, {"确定"}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.message.text);
        // A null parent makes the box application-modal; it is never shown.
        auto box = BuildMessageBox(c.message, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), c.message.caption);
        EXPECT_EQ(box->text().toStdString(), c.message.text);
        EXPECT_EQ(box->icon(), c.icon);
        QStringList texts;
        for (QAbstractButton* b : box->buttons()) texts << b->text();
        EXPECT_EQ(texts, c.buttons);
    }
}

TEST(QtMessageSinkTest, TextIsShownLiterallyNotAsRichText) {
    // Plain text keeps the tags from being parsed, so they would appear exactly as written.
    auto box = BuildMessageBox({"<b>张三</b> 已登录", "提示"}, nullptr);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

// Clicks the button with `text` in the open message box and records what it showed.
struct Answerer {
    QString title, text, clickedOnThread;
    bool onGuiThread = false;
    // Arm has to be called before each Show, because Show blocks until the box is answered.
    void Arm(const QString& buttonText) {
        test::WhenModalOpens([this, buttonText](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            // Records whether the box lives on and is answered on the application's thread, which
            // the worker-thread test checks.
            onGuiThread = box->thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == buttonText) {
                    b->click();
                    return;
                }
            }
            ADD_FAILURE() << "no button " << buttonText.toStdString();
            // With no matching button the box is still rejected, so the blocking Show returns and
            // the test fails instead of hanging.
            box->reject();
        });
    }
};

TEST(QtMessageSinkTest, ShowsModallyAndReturnsTheAnswer) {
    QtMessageSink sink;
    Answerer a;
    a.Arm("是(&Y)");
    // Pressing "是(&Y)" maps back to MsgAnswer::Yes; the recorded title and text show the exact
    // caption and text were used.
    EXPECT_EQ(sink.Show({"确定要清空成绩吗？", "提醒", MsgButtons::YesNo, MsgIcon::Question}), MsgAnswer::Yes);
    EXPECT_EQ(a.title, "提醒");
    EXPECT_EQ(a.text, "确定要清空成绩吗？");

    a.Arm("否(&N)");
    EXPECT_EQ(sink.Show({"确定要清空成绩吗？", "提醒", MsgButtons::YesNo, MsgIcon::Question}), MsgAnswer::No);
    a.Arm("确定");
    // The two-field message makes an Ok box: its one button "确定" is found and the answer is Ok.
    EXPECT_EQ(sink.Show({"导入成功", "提示"}), MsgAnswer::Ok);
}

TEST(QtMessageSinkTest, CaptionDefaultsToProgramNameThroughShowMessage) {
    QtMessageSink sink;
    // Routes ShowMessage to this sink, so the caption it fills in reaches the box.
    ScopedMessageSink scope(&sink);
    SetProgramName("Client");
    Answerer a;
    a.Arm("确定");
    ShowMessage("安装钩子失败!");
    EXPECT_EQ(a.title, "Client");
    EXPECT_EQ(a.text, "安装钩子失败!");
    // The program name is process-wide, so it is set back for the tests that follow.
    SetProgramName("Velmora");
}

TEST(QtMessageSinkTest, WorkerThreadMessageIsShownOnTheGuiThread) {
    QtMessageSink sink;
    Answerer a;
    a.Arm("是(&Y)");
    std::atomic<bool> done{false};
    MsgAnswer answer = MsgAnswer::No;
    QEventLoop loop;
    // The worker's Show blocks until the GUI thread answers, so the main thread must run an event
    // loop to receive the queued box; the worker queues the quit once it has its answer.
    std::thread worker([&] {
        answer = sink.Show({"有考生尚未交卷，确定退出吗？", "提醒", MsgButtons::YesNo, MsgIcon::Question});
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // exec returns only after the queued quit, and join then waits for the worker to finish before
    // its results are read.
    loop.exec();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, MsgAnswer::Yes);
    EXPECT_TRUE(a.onGuiThread);
    EXPECT_EQ(a.text, "有考生尚未交卷，确定退出吗？");
}

}  // namespace
}  // namespace vm::gui

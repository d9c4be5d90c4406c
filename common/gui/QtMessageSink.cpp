/*
 * Turns a Message into a QMessageBox and shows it: BuildMessageBox sets caption, plain text, icon
 * and Chinese button texts, ShowOnThisThread runs the box modally over the active window, and Show
 * picks the thread to run on, or writes to stderr when there is no widget application.
 */
#include "common/gui/QtMessageSink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QThread>

namespace vm::gui {
namespace {

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

MsgAnswer ShowOnThisThread(const Message& message) {
    // The topmost modal dialog comes first, so a box raised while another dialog is open stacks
    // over that dialog; with neither, the box has no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    auto box = BuildMessageBox(message, parent);
    const int result = box->exec();
    // An Ok box answers Ok however it was closed; in a Yes/No box only Yes gives Yes, so Esc and
    // closing the box give No.
    if (message.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(const Message& message, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(message.caption));
    box->setText(QString::fromStdString(message.text));
    box->setTextFormat(Qt::PlainText);
    box->setIcon(ToQtIcon(message.icon));
    // With a parent the box blocks only that window; without one it blocks the whole application.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (message.buttons == MsgButtons::YesNo) {
        QPushButton* yes = box->addButton(QMessageBox::Yes);
        QPushButton* no = box->addButton(QMessageBox::No);
        yes->setText(QStringLiteral("是(&Y)"));
        no->setText(QStringLiteral("否(&N)"));
        box->setDefaultButton(yes);
        // Enter presses Yes and Esc presses No.
        box->setEscapeButton(no);
    } else {
        QPushButton* ok = box->addButton(QMessageBox::Ok);
        ok->setText(QStringLiteral("确定"));
        box->setDefaultButton(ok);
        // The single button is both default and escape, so Enter and Esc both dismiss the box.
        box->setEscapeButton(ok);
    }
    return box;
}

MsgAnswer QtMessageSink::Show(const Message& message) {
    QCoreApplication* app = QCoreApplication::instance();
    // A core application without widgets cannot show a box, hence qobject_cast rather than just a
    // null check; the fallback sink is made once and kept.
    if (!app || !qobject_cast<QApplication*>(app)) {
        // No window system (a tool or a test without one): fall back to stderr.
        static StderrSink fallback;
        return fallback.Show(message);
    }
    // This branch is required: a blocking queued call made from the application's own thread would
    // wait on itself forever.
    if (QThread::currentThread() == app->thread()) return ShowOnThisThread(message);
    MsgAnswer answer = MsgAnswer::No;
    // The lambda is queued to the application's thread and this thread waits until it returns,
    // receiving its answer; if the call cannot be queued, the answer stays No.
    QMetaObject::invokeMethod(
        app, [&message] { return ShowOnThisThread(message); }, Qt::BlockingQueuedConnection, &answer);
    return answer;
}

}  // namespace vm::gui

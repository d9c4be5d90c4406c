/*
 * Runs the exam service in a bare modal window, which appears only if opening the service with the
 * settings succeeds. Status and notice listeners append lines to a read-only log. The start button
 * starts the service and a one-minute heartbeat timer, and the leave button closes the window
 * after a yes. A title-bar close ends exec without asking. When exec returns, the heartbeat, the
 * service and then interim are torn down in that order.
 */
#include "server/app/ServiceStep.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/Messages.h"
#include "server/res/ServerArt.h"
#include "server/service/ExamService.h"

namespace vm {

void RunPlainExamServiceWindow(const ExamSettings& settings, std::uint16_t port) {
    ExamService service;
    if (!service.Open(settings)) return;  // the reason has been shown

    QDialog window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("Quorvane — 考试服务"));
    window.setWindowIcon(gui::ServerIcon());
    window.resize(640, 420);
    auto* layout = new QVBoxLayout(&window);
    auto* state = new QLabel(QStringLiteral("考试服务尚未开始。"), &window);
    auto* log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    auto* start = new QPushButton(QStringLiteral("开始考试"), &window);
    auto* leave = new QPushButton(QStringLiteral("结束考试服务"), &window);
    for (QWidget* w : {static_cast<QWidget*>(state), static_cast<QWidget*>(log), static_cast<QWidget*>(start),
                       static_cast<QWidget*>(leave)})
        layout->addWidget(w);

    // Lines go through a queued call on the window, so a listener may call this from any thread
    // and the log is still changed in the window's thread.
    auto post = [&window, log](QString line) {
        QMetaObject::invokeMethod(&window, [log, line] { log->appendPlainText(line); }, Qt::QueuedConnection);
    };
    service.SetStatusListener([post](const StatusEvent& e) {
        const auto& v = e.values;
        // Rows are shown 1-based, so row 0 is logged as "1", followed by seat, name, status, score
        // and time used, separated by tabs.
        post(QString::fromStdString(std::to_string(e.row + 1) + "\t" + v.seat + "\t" + v.name + "\t" + v.status +
                                    "\t" + v.score + "\t" + v.timeUsed));
    });
    service.SetNoticeListener([post](const std::string& notice) { post(QString::fromStdString(notice)); });

    QTimer heartbeat;
    heartbeat.setInterval(60 * 1000);
    QObject::connect(&heartbeat, &QTimer::timeout, &window, [&service] { service.CheckHeartbeats(); });
    // With port 0 the label shows the port the service actually took.
    QObject::connect(start, &QPushButton::clicked, &window, [&, port] {
        if (!service.Start(port)) return;  // the reason has been shown
        start->setEnabled(false);
        state->setText(QStringLiteral("考试服务正在端口 %1 上运行。").arg(service.Port()));
        heartbeat.start();
    });
    QObject::connect(leave, &QPushButton::clicked, &window, [&window] {
        if (AskYesNo("确定要结束考试服务吗？", "提醒")) window.accept();
    });
    window.exec();
    heartbeat.stop();
    service.Stop();
    service.RemoveInterim();
}

}  // namespace vm

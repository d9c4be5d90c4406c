// The exam service window: what the administrator watches while an exam runs.
//
//   CServerDlg dlg(settings);   // opens the service: list, interim, paper A
//   dlg.exec();                 // start, supervise, leave
//
// It owns the exam service. The examinee list mirrors the status table; the
// service's worker threads post their status changes to the window's thread
// and never wait for it. Leaving the window (exit button or close box, both
// after a confirmation) stops the service: every worker thread ended, every
// connection closed. The exit button also drops `interim`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDialog>
#include <QTimer>

#include "server/service/ExamService.h"
#include "server/service/ExamSettings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vm {

namespace gui {
class ExamineeListModel;
}

class CServerDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the window.
    enum ControlId : int {
        kIdStart = 1012,
        kIdExit = 1015,
        kIdClock = 1017,
        kIdList = 1028,
        kIdAddress = 1033,
        kIdBanner = 1035,
        kIdStartTime = 1036,
        kIdPaperInfo = 1040,
        kIdPicture = 1043,
    };

    // Opens the service on server.mdb of the working folder with the six texts
    // of the exam settings; its start listens on `port` (0: any free port).
    // When the opening fails, its message has been shown and the start button
    // stays disabled.
    explicit CServerDlg(const ExamSettings& settings, std::uint16_t port = 5561,
                        QWidget* parent = nullptr);
    ~CServerDlg() override;

    // The exam service step of the program: the window with the six texts,
    // run modally; returns when it has closed (the service stopped).
    static void RunModal(const ExamSettings& settings, std::uint16_t port = 5561);

    bool Opened() const { return opened_; }
    ExamService& Service() { return service_; }
    gui::ExamineeListModel* ListModel() const { return model_; }

    // The clock's text: "2026年12月15日 09:05:07", date and time separated by an
    // ordinary blank in the first text and by the ideographic space U+3000
    // from the first tick on. The time is always HH:MM:SS.
    static QString ClockText(const QDateTime& time, bool firstText);

public slots:
    // The close box (and any other cancel): the exit confirmation.
    void reject() override;
    // Every way out stops the service first.
    void done(int result) override;

protected:
    // The right click on the list (its release over the list's viewport).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls(const ExamSettings& settings);
    void OnStart();
    void OnExit();
    void OnPaperInfo();
    void OnListRightClick(const QPoint& viewportPos);
    void OnTick();
    void OnHeartbeatCheck();
    bool ConfirmExit();
    void StopService();
    void ShowNotices(std::vector<std::string> notices);

    const std::uint16_t port_;
    gui::ExamineeListModel* model_ = nullptr;  // child of this window; outlives service_
    ExamService service_;
    bool opened_ = false;

    QTableView* list_ = nullptr;
    QPushButton* start_ = nullptr;
    QLabel* clock_ = nullptr;
    QLabel* startTime_ = nullptr;
    QLabel* picture_ = nullptr;
    QLineEdit* address_ = nullptr;
    QTimer clockTimer_;
    QTimer heartbeatTimer_;

    std::vector<std::string> pendingNotices_;
    bool showingNotices_ = false;
};

}  // namespace vm

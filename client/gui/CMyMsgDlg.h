// The self-closing notice: a small modal dialog that shows a message and the
// seconds left, counts down once a second and closes itself at zero. The exam
// window uses it for notices that must not hold up the examinee.
#pragma once

#include <chrono>

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QPushButton;

namespace vm {

class CMyMsgDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 105, IDC_PANEL = 1030, IDC_MESSAGE = 1028, IDC_SECONDS = 1029, IDC_OK = 1034 };

    explicit CMyMsgDlg(QWidget* parent = nullptr);

    void SetMessage(const QString& text) { message_ = text; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    // Seconds until the notice closes itself; 0 or less: it closes only by
    // "确定", Enter, Esc or the close box.
    void SetSeconds(int seconds) { secondsLeft_ = seconds; }
    int SecondsLeft() const { return secondsLeft_; }
    bool CountingDown() const { return timer_.isActive(); }

    // Length of one tick (one second; tests shorten it).
    void SetTickPeriod(std::chrono::milliseconds period) { timer_.setInterval(period); }

    // Timer 1: one second has passed.
    void OnTimer();
    // "确定".
    void OnOK();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();

    int secondsLeft_ = 0;
    QString message_;
    QString caption_;
    bool initialised_ = false;
    QTimer timer_;
    QLabel* panel_;
    QLabel* messageLabel_;
    QLabel* secondsLabel_;
    QPushButton* okButton_;
};

// Shows the notice modally over `owner` and returns when it has closed. The
// owner's timers keep running meanwhile.
void ShowTimedMessage(QWidget* owner, const QString& text, const QString& caption, int seconds);

}  // namespace vm

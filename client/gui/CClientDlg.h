// The login window: full-screen over the desktop's work area, with the
// server address, the examinee's name and seat number, "登录" and "退出",
// and the advertising line moving above the fields over the background
// picture. It ends with what comes next: the program's end, or a login with
// the three values, which the program's window loop hands to the exam window.
#pragma once

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>

#include "client/core/Marquee.h"
#include "client/gui/ClientArt.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vm {

class AddressEdit;

// What the login window hands to the exam window.
struct LoginRequest {
    std::uint32_t address = 0;  // IPv4, host byte order
    std::string name;           // as typed
    std::string seat;           // as typed (digits)
};

class CClientDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 102,
        IDC_IP_LABEL = 1062,
        IDC_IP = 1063,
        IDC_NAME_LABEL = 1060,
        IDC_NAME = 1000,
        IDC_SEAT_LABEL = 1061,
        IDC_SEAT = 1001,
        IDC_LOGIN = 1002,
        IDC_EXIT = 1003,
        IDC_MARQUEE = 1064,
    };
    enum class Outcome { Exit, Login };

    explicit CClientDlg(QWidget* parent = nullptr);

    Outcome GetOutcome() const { return outcome_; }
    const LoginRequest& Request() const { return request_; }

    // "登录": checks the three fields and ends the window with them.
    void OnLogin();
    // "退出", and a close request: ends the window, and so the program.
    void OnExit();
    // Timer 1: the advertising line moves on.
    void OnTimer();
    const Marquee& Line() const { return marquee_; }
    void SetMarqueePeriod(std::chrono::milliseconds period) { timer_.setInterval(period); }

    // Esc does not end the window.
    void reject() override {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void LayOut(int width, int height);

    Outcome outcome_ = Outcome::Exit;
    LoginRequest request_;
    Marquee marquee_;
    BackgroundPicture background_;
    QTimer timer_;
    AddressEdit* address_;
    QLineEdit* name_;
    QLineEdit* seat_;
    QLabel* marqueeLabel_;
};

}  // namespace vm

/*
 * Builds the self-closing notice and runs its countdown. The constructor lays out white labels and
 * the default "确定" button at dialog-unit positions and connects the timer. On the first show,
 * OnInitDialog copies the caption and message into the window and starts the timer only for a
 * positive count. Each tick lowers the count and shows it, and closes the notice at zero. done()
 * stops the timer on every way out, and ShowTimedMessage bundles the setters with exec().
 */
#include "client/gui/CMyMsgDlg.h"

#include <QLabel>
#include <QPushButton>

#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"

namespace vm {
namespace {

// Black text on white, as every static of the notice is drawn.
void PaintWhite(QLabel* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    // Without auto-fill the label stays transparent, so the white Window colour would never be
    // painted.
    label->setAutoFillBackground(true);
}

}  // namespace

CMyMsgDlg::CMyMsgDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    const QFont font = gui::PointFont(gui::kSongFace, 10);
    setFont(font);
    const gui::DialogUnits du(font);
    // Dialog units are scaled from the font's metrics, so the fixed 158 x 98 size grows or shrinks
    // with the font.
    setFixedSize(du.Size(158, 98));

    panel_ = new QLabel(this);
    gui::SetControlId(panel_, IDC_PANEL);
    panel_->setGeometry(du.Rect(0, 0, 158, 55));
    PaintWhite(panel_);

    messageLabel_ = new QLabel(this);
    gui::SetControlId(messageLabel_, IDC_MESSAGE);
    messageLabel_->setGeometry(du.Rect(15, 12, 133, 15));
    messageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Plain text, so a message that looks like markup is shown as it is written.
    messageLabel_->setTextFormat(Qt::PlainText);
    PaintWhite(messageLabel_);

    secondsLabel_ = new QLabel(this);
    gui::SetControlId(secondsLabel_, IDC_SECONDS);
    // Sits just left of the note below, so together they read "NN秒后自动关闭窗口".
    secondsLabel_->setGeometry(du.Rect(41, 35, 19, 12));
    secondsLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    PaintWhite(secondsLabel_);

    auto* note = new QLabel(QStringLiteral("秒后自动关闭窗口"), this);
    note->setGeometry(du.Rect(62, 35, 62, 10));
    PaintWhite(note);

    okButton_ = new QPushButton(QStringLiteral("确定"), this);
    gui::SetControlId(okButton_, IDC_OK);
    okButton_->setGeometry(du.Rect(55, 63, 51, 20));
    // Being the default button makes Enter press "确定".
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &CMyMsgDlg::OnOK);

    timer_.setInterval(std::chrono::milliseconds(1000));
    connect(&timer_, &QTimer::timeout, this, &CMyMsgDlg::OnTimer);
}

void CMyMsgDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show, but the flag lets OnInitDialog run only once. Message, caption
    // and seconds must therefore be set before the first show, because later changes are never
    // read.
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
}

void CMyMsgDlg::OnInitDialog() {
    setWindowTitle(caption_);
    messageLabel_->setText(message_);
    // The seconds field stays empty until the first tick. A notice without a
    // positive number of seconds has nothing to count down.
    if (secondsLeft_ > 0) timer_.start();
}

void CMyMsgDlg::OnTimer() {
    --secondsLeft_;
    // With SetSeconds(3), the ticks show "02", "01" and then "00", and the last tick closes the
    // notice; %02d pads to two digits.
    secondsLabel_->setText(QString::asprintf("%02d", secondsLeft_));
    if (secondsLeft_ == 0) {
        timer_.stop();
        OnOK();
    }
}

void CMyMsgDlg::OnOK() {
    timer_.stop();
    // accept() ends in done(), which stops the timer a second time; stopping a stopped QTimer does
    // nothing.
    accept();
}

void CMyMsgDlg::done(int result) {
    // Every way out (zero, "确定", Enter, Esc, the close box) ends the countdown.
    timer_.stop();
    QDialog::done(result);
}

void ShowTimedMessage(QWidget* owner, const QString& text, const QString& caption, int seconds) {
    CMyMsgDlg dlg(owner);
    dlg.SetMessage(text);
    dlg.SetCaption(caption);
    dlg.SetSeconds(seconds);
    // exec() runs its own event loop and blocks until the notice closes; the dialog lives on the
    // stack and is destroyed when this returns.
    dlg.exec();
}

}  // namespace vm

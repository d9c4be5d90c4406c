/*
 * Builds the login window's three labelled fields, its two buttons and the advertising line,
 * centres the fields and moves the line on a timer. Each control carries an id from
 * gui::SetControlId, and LayOut finds it again by that id, so a control built without one is never
 * placed. OnLogin ends the dialog as accepted, with the values kept in request_, only when
 * ExamSession::CheckLoginFields agrees. OnExit, and with it a close request, ends the dialog as
 * rejected with Outcome::Exit.
 */
#include "client/gui/CClientDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "client/core/ExamSession.h"
#include "client/gui/AddressEdit.h"
#include "client/gui/WindowPlacement.h"
#include "common/gui/Controls.h"
#include "common/gui/Fonts.h"
#include "common/gui/KeyFilter.h"

namespace vm {
namespace {

// Creates a label from UTF-8 text and tags it with the id that LayOut looks it up by.
QLabel* Label(QWidget* parent, int id, const char* text, Qt::Alignment alignment) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    gui::SetControlId(label, id);
    label->setAlignment(alignment);
    return label;
}

}  // namespace

CClientDlg::CClientDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QString());
    setWindowIcon(ClientIcon());
    setFont(gui::PointFont(gui::kSongFace, 11));

    Label(this, IDC_IP_LABEL, "IP输入", Qt::AlignCenter);
    address_ = new AddressEdit(this);
    gui::SetControlId(address_, IDC_IP);
    address_->setAccessibleName(QStringLiteral("IP输入"));
    Label(this, IDC_NAME_LABEL, "考生名", Qt::AlignCenter);
    name_ = new QLineEdit(this);
    gui::SetControlId(name_, IDC_NAME);
    name_->setAlignment(Qt::AlignCenter);
    name_->setAccessibleName(QStringLiteral("考生名"));
    Label(this, IDC_SEAT_LABEL, "座位号", Qt::AlignCenter);
    seat_ = new QLineEdit(this);
    gui::SetControlId(seat_, IDC_SEAT);
    seat_->setAlignment(Qt::AlignCenter);
    // Digits only, of any length; an empty seat passes the validator and goes to CheckLoginFields
    // as it is.
    seat_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), seat_));
    seat_->setAccessibleName(QStringLiteral("座位号"));

    auto* login = new QPushButton(QStringLiteral("登录"), this);
    gui::SetControlId(login, IDC_LOGIN);
    // Off, so that Enter in a field does not press this button as the dialog's default.
    login->setAutoDefault(false);
    connect(login, &QPushButton::clicked, this, &CClientDlg::OnLogin);
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    gui::SetControlId(exit, IDC_EXIT);
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &CClientDlg::OnExit);

    // The advertising line: magenta 20-point Song, right-aligned, on the picture.
    marqueeLabel_ = Label(this, IDC_MARQUEE, "", Qt::AlignRight | Qt::AlignVCenter);
    marqueeLabel_->setFont(gui::PointFont(gui::kSongFace, 20));
    QPalette magenta = marqueeLabel_->palette();
    magenta.setColor(QPalette::WindowText, QColor(255, 0, 255));
    marqueeLabel_->setPalette(magenta);
    marqueeLabel_->setAttribute(Qt::WA_TranslucentBackground);

    gui::KeyFilter::Install(this, gui::KeyFilter::Space::Swallow);

    // Over the whole work area, off the task bar.
    setGeometry(WorkArea());
    KeepOffTaskBar(this);
    // Places the controls for the size just set; resizeEvent does it again whenever the size
    // changes.
    LayOut(width(), height());

    // A 300 ms step, until SetMarqueePeriod changes it.
    timer_.setInterval(std::chrono::milliseconds(300));
    connect(&timer_, &QTimer::timeout, this, &CClientDlg::OnTimer);
    timer_.start();
}

void CClientDlg::LayOut(int w, int h) {
    // The fields are centred as a 200 by 188 block. At 1920 by 1040, x0 is 860 and y0 is 426, the
    // rows sit 48 pixels apart, and the advertising line spans x 96 to 1824 at y 316.
    const int x0 = (w - 200) / 2, y0 = (h - 188) / 2;
    struct Place {
        int id, x, y, width, height;
    };
    const Place places[] = {
        {IDC_IP_LABEL, x0, y0 + 2, 50, 28},     {IDC_IP, x0 + 60, y0, 150, 30},
        {IDC_NAME_LABEL, x0, y0 + 50, 50, 28},  {IDC_NAME, x0 + 60, y0 + 48, 150, 30},
        {IDC_SEAT_LABEL, x0, y0 + 98, 50, 28},  {IDC_SEAT, x0 + 60, y0 + 96, 150, 30},
        {IDC_LOGIN, x0 + 24, y0 + 152, 68, 32}, {IDC_EXIT, x0 + 118, y0 + 152, 68, 32},
        {IDC_MARQUEE, w / 20, y0 - 110, w * 18 / 20, 50},
    };
    for (const Place& p : places) {
        if (QWidget* control = gui::FindControl(this, p.id)) control->setGeometry(p.x, p.y, p.width, p.height);
    }
}

void CClientDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut(width(), height());
}

void CClientDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_.StretchedTo(size()));
}

void CClientDlg::OnTimer() {
    const int boxWidth = width() * 18 / 20;
    // The box width is the line's own width from LayOut, and the text width is measured in the
    // line's 20-point font over the whole text, not only the part shown.
    const int textWidth = QFontMetrics(marqueeLabel_->font()).horizontalAdvance(QString::fromStdString(marquee_.Text()));
    if (marquee_.Advance(boxWidth, textWidth)) timer_.start();  // again with the same period
    marqueeLabel_->setText(QString::fromStdString(marquee_.Shown()));
}

void CClientDlg::OnLogin() {
    const auto address = address_->Address();
    const std::string name = name_->text().toStdString();
    const std::string seat = seat_->text().toStdString();
    // The first argument is true when the address is blank or incomplete; on false the window
    // stays open with the fields as typed.
    if (!ExamSession::CheckLoginFields(!address, name, seat)) return;
    request_ = LoginRequest{*address, name, seat};
    outcome_ = Outcome::Login;
    // Stopped before the window ends, so no later step changes the line.
    timer_.stop();
    done(QDialog::Accepted);
}

void CClientDlg::OnExit() {
    timer_.stop();
    outcome_ = Outcome::Exit;
    done(QDialog::Rejected);
}

void CClientDlg::closeEvent(QCloseEvent* event) {
    OnExit();
    // Accepted, so the close goes ahead; OnExit has already set the outcome that the caller reads.
    event->accept();
}

}  // namespace vm

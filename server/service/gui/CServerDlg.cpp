/*
 * Builds and runs the exam service window, which owns an ExamService and mirrors its status table
 * in an ExamineeListModel. The constructor points the service's status and notice listeners at the
 * model's Post and PostNotice, which only queue from worker threads; the model applies them later
 * on the window's thread and hands notices back to ShowNotices. The service is opened during
 * construction and started only by the start button, and the heartbeat timer begins only after a
 * successful start. Every way out goes through done, which stops the timers and the service; the
 * exit button also removes the interim data, after stopping.
 */
#include "server/service/gui/CServerDlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include "common/db/Tables.h"
#include "common/gui/BannerLabel.h"
#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"
#include "common/gui/KeyFilter.h"
#include "common/ui/Messages.h"
#include "server/res/ServerArt.h"
#include "server/service/HostAddress.h"
#include "server/service/gui/ExamineeListModel.h"

namespace vm {
namespace {

// The clock label is redrawn once a second; the heartbeat timer, which runs only after the service
// has started, checks the connections once a minute and redraws the clock as well.
constexpr int kClockPeriodMs = 1000;
constexpr int kHeartbeatPeriodMs = 60'000;
// Notices of the service (scores that could not be stored, ...) are shown
// this many to a box, so a burst of them stays readable and none is lost.
constexpr std::size_t kNoticesPerBox = 20;

// Asked before a row showing the logged-in word is reset from its right-click menu.
constexpr const char* kResetLoggedInQuestion =
    "取消客户端“已登录”状态。\n\n注意：仅用于客户端考试前不正常关闭后的状态更新。"
    "\n\n是否取消客户端“已登录”状态？";
constexpr const char* kResetDisconnectedQuestion =
    "取消客户端“已断线”状态，恢复客户端可登录状态。\n\n是否取消客户端“已断线”状态？";
// ConfirmExit uses the first question while the service still counts live connections, the second
// otherwise.
constexpr const char* kExitWithClients = "客户端还没有完全退出，要退出吗？";
constexpr const char* kExitQuestion = "服务器退出吗？";

// Zero-pads each field to two digits, so 9:05:07 becomes 09:05:07; used by the clock and by the
// start time label.
QString HourMinuteSecond(const QTime& time) {
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

// Column widths of the examinee list, in pixels.
constexpr int kColumnWidths[] = {45, 120, 120, 120, 120, 120};

}  // namespace

// The separator is substituted as its own %4 argument, so firstText changes only that one
// character and never the padded widths of the date or time fields.
QString CServerDlg::ClockText(const QDateTime& time, bool firstText) {
    const QDate date = time.date();
    return QStringLiteral("%1年%2月%3日%4%5")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(firstText ? QChar(u' ') : QChar(0x3000))
        .arg(HourMinuteSecond(time.time()));
}

// The model is created before the listener lambdas that capture its pointer and before
// BuildControls hands it to the list view.
CServerDlg::CServerDlg(const ExamSettings& settings, std::uint16_t port, QWidget* parent)
    : QDialog(parent), port_(port) {
    model_ = new gui::ExamineeListModel(this);
    model_->SetNoticeHandler([this](std::vector<std::string> notices) { ShowNotices(std::move(notices)); });
    // Worker threads only queue; the window's thread applies.
    service_.SetStatusListener([model = model_](const StatusEvent& event) { model->Post(event); });
    service_.SetNoticeListener([model = model_](const std::string& text) { model->PostNotice(text); });

    BuildControls(settings);

    // Open's result gates the window: on failure the list stays empty, the start button stays
    // disabled, and OnStart refuses as well.
    opened_ = service_.Open(settings);
    if (opened_) model_->SetRows(service_.Rows());
    start_->setEnabled(opened_);

    // Children by name, so a test can find them (destroyed as members first).
    clockTimer_.setParent(this);
    clockTimer_.setObjectName(QStringLiteral("clockTimer"));
    heartbeatTimer_.setParent(this);
    heartbeatTimer_.setObjectName(QStringLiteral("heartbeatTimer"));
    connect(&clockTimer_, &QTimer::timeout, this, &CServerDlg::OnTick);
    clockTimer_.start(kClockPeriodMs);
    // Connected but not started here; OnStart starts it only once the service is listening.
    connect(&heartbeatTimer_, &QTimer::timeout, this, &CServerDlg::OnHeartbeatCheck);
}

// Stopping in the destructor body ends the workers before service_ and then the child model are
// destroyed, so no worker can still post into a model that is gone.
CServerDlg::~CServerDlg() { StopService(); }

// Every rectangle is in dialog units of the window's font, so the font must be set before
// DialogUnits is built; reordering these steps would change every control's pixel geometry.
void CServerDlg::BuildControls(const ExamSettings& settings) {
    using gui::SetControlId;
    setWindowTitle(QStringLiteral("Quorvane — 考试服务"));
    setWindowIcon(gui::ServerIcon());  // icon 128
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(gui::PointFont(gui::kSongFace, 11));
    const gui::DialogUnits du(font());
    setFixedSize(du.Size(477, 353));

    list_ = new QTableView(this);
    SetControlId(list_, kIdList);
    list_->setGeometry(du.Rect(14, 62, 325, 277));
    list_->setModel(model_);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    // Fixed row heights: the view never measures 10,000 rows.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 4 pixels, fixed for every row.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    // kColumnWidths must hold at least kColumnCount entries; it has six, one for each model
    // column.
    for (int c = 0; c < gui::ExamineeListModel::kColumnCount; ++c) list_->setColumnWidth(c, kColumnWidths[c]);
    // Mouse events arrive at the viewport, not the view itself, so the filter is installed there
    // for eventFilter to catch the right-button release.
    list_->viewport()->installEventFilter(this);

    auto* banner = new gui::BannerLabel(36, 600, this);
    SetControlId(banner, kIdBanner);
    banner->setGeometry(du.Rect(14, 8, 325, 48));
    banner->setAlignment(Qt::AlignCenter);
    banner->SetExamName(QString::fromStdString(settings.examName));

    clock_ = new QLabel(ClockText(QDateTime::currentDateTime(), true), this);
    SetControlId(clock_, kIdClock);
    clock_->setGeometry(du.Rect(346, 10, 124, 12));
    clock_->setAlignment(Qt::AlignCenter);

    picture_ = new QLabel(this);
    SetControlId(picture_, kIdPicture);
    picture_->setGeometry(du.Rect(350, 28, 116, 72));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setPixmap(gui::ServerLogo());  // bitmap 129

    auto* addressLabel = new QLabel(QStringLiteral("本机IPv4"), this);
    addressLabel->setGeometry(du.Rect(358, 108, 100, 10));
    addressLabel->setAlignment(Qt::AlignCenter);
    // The address is read once, when the window is built, and is never refreshed afterwards.
    address_ = new QLineEdit(QString::fromStdString(ThisMachineIPv4()), this);
    SetControlId(address_, kIdAddress);
    address_->setGeometry(du.Rect(364, 120, 88, 14));
    address_->setAlignment(Qt::AlignCenter);
    address_->setReadOnly(true);
    address_->setEnabled(false);

    start_ = new QPushButton(QStringLiteral("开启\n考试服务"), this);
    SetControlId(start_, kIdStart);
    start_->setGeometry(du.Rect(371, 146, 74, 34));
    connect(start_, &QPushButton::clicked, this, &CServerDlg::OnStart);

    startTime_ = new QLabel(this);
    SetControlId(startTime_, kIdStartTime);
    startTime_->setGeometry(du.Rect(350, 186, 116, 40));
    startTime_->setAlignment(Qt::AlignCenter);

    auto* paperInfo = new QPushButton(QStringLiteral("考卷信息"), this);
    SetControlId(paperInfo, kIdPaperInfo);
    paperInfo->setGeometry(du.Rect(371, 250, 74, 22));
    connect(paperInfo, &QPushButton::clicked, this, &CServerDlg::OnPaperInfo);

    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    SetControlId(exit, kIdExit);
    exit->setGeometry(du.Rect(371, 310, 74, 22));
    connect(exit, &QPushButton::clicked, this, &CServerDlg::OnExit);

    // With no default or auto-default button, a focused button cannot take Enter; the key filter
    // below handles the rest.
    for (QPushButton* button : {start_, paperInfo, exit}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    // Enter and Esc never close the window nor press a button.
    gui::KeyFilter::Install(this, gui::KeyFilter::Space::Pass);
}

// Stack window: exec blocks until done, then the destructor stops the service again before this
// returns.
void CServerDlg::RunModal(const ExamSettings& settings, std::uint16_t port) {
    CServerDlg window(settings, port);
    window.exec();
}

// A second press and a failed open are ignored; when Start fails, the button keeps its text and
// stays enabled.
void CServerDlg::OnStart() {
    if (!opened_ || service_.IsRunning()) return;
    if (!service_.Start(port_)) return;  // the service has shown why; a later press tries again
    start_->setText(QStringLiteral("考试服务\n已运行"));
    start_->setEnabled(false);
    startTime_->setText(QStringLiteral("开启服务时间：\n\n") + HourMinuteSecond(QTime::currentTime()));
    heartbeatTimer_.start(kHeartbeatPeriodMs);
}

void CServerDlg::OnTick() { clock_->setText(ClockText(QDateTime::currentDateTime(), false)); }

// Runs on the window's thread: the clock is redrawn first, then the service checks its
// connections' heartbeats.
void CServerDlg::OnHeartbeatCheck() {
    OnTick();
    service_.CheckHeartbeats();
}

// The six settings texts are shown unconverted and unchecked; only a minutes suffix is appended to
// the time limit.
void CServerDlg::OnPaperInfo() {
    const ExamSettings& s = service_.Settings();
    // The texts exactly as the window received them.
    ShowMessage("考卷选项：" + s.paperType + "\n" + "考试名称：" + s.examName + "\n" + "单选题数：" +
                    s.singleCount + "\n" + "判断题数：" + s.trueFalseCount + "\n" + "多选题数：" +
                    s.multipleCount + "\n" + "考试用时：" + s.timeLimit + "分钟" + "\n",
                "提示");
}

// Only a right-button release over the viewport is consumed; every other event, the press
// included, goes on to QDialog's filter.
bool CServerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        OnListRightClick(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// A click on empty space gives an invalid index and is ignored; only the two resettable words lead
// to a question, and any other status does nothing.
void CServerDlg::OnListRightClick(const QPoint& viewportPos) {
    if (model_->rowCount() == 0) return;
    const QModelIndex cell = list_->indexAt(viewportPos);
    // Only the status cell itself; beside the rows there is no text.
    if (!cell.isValid() || cell.column() != gui::ExamineeListModel::kColStatus) return;
    // The word shown may be older than the service's own row, because events reach the model
    // through a queued call.
    const std::string status = model_->data(cell).toString().toStdString();
    const char* question = nullptr;
    if (status == kStatusLoggedIn) {
        question = kResetLoggedInQuestion;
    } else if (status == kStatusDisconnected) {
        question = kResetDisconnectedQuestion;
    } else {
        return;
    }
    if (!AskYesNo(question, "提醒")) return;
    // The service clears the row only if it still holds that status now.
    service_.ResetStatus(static_cast<std::size_t>(cell.row()), status);
}

// Only a Yes answer lets the window close; the stronger warning is chosen while LiveConnections is
// above zero.
bool CServerDlg::ConfirmExit() {
    const char* question = service_.LiveConnections() > 0 ? kExitWithClients : kExitQuestion;
    // Captioned with the program's name, no icon.
    return ShowMessage(question, {}, MsgButtons::YesNo, MsgIcon::None) == MsgAnswer::Yes;
}

// A confirmed close goes straight to done, so the service stops but RemoveInterim is not called,
// unlike the exit button.
void CServerDlg::reject() {
    if (ConfirmExit()) done(QDialog::Rejected);
}

void CServerDlg::OnExit() {
    if (!ConfirmExit()) return;
    // No paper may be in the making when its staging table goes.
    StopService();
    service_.RemoveInterim();
    done(QDialog::Rejected);
}

// Every close path ends here, so the timers and the service stop before QDialog ends exec.
void CServerDlg::done(int result) {
    StopService();
    QDialog::done(result);
}

// Timers stop first, so no tick or heartbeat check runs against a stopping service; called from
// done and again from the destructor.
void CServerDlg::StopService() {
    clockTimer_.stop();
    heartbeatTimer_.stop();
    service_.Stop();
}

// Notices are appended before the guard, so none are lost while a box is open. With 45 pending
// notices, the loop shows boxes of 20, 20 and 5 newline-joined lines, and notices that arrive
// while a box is open are shown by the same loop in later boxes.
void CServerDlg::ShowNotices(std::vector<std::string> notices) {
    pendingNotices_.insert(pendingNotices_.end(), std::make_move_iterator(notices.begin()),
                           std::make_move_iterator(notices.end()));
    // A box is open already: its loop comes back here and shows these next.
    if (showingNotices_) return;
    showingNotices_ = true;
    while (!pendingNotices_.empty()) {
        const std::size_t n = std::min(kNoticesPerBox, pendingNotices_.size());
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += (i ? "\n" : "") + pendingNotices_[i];
        // The shown notices are erased only after their text is built, before the box opens and
        // new notices can be appended.
        pendingNotices_.erase(pendingNotices_.begin(), pendingNotices_.begin() + static_cast<long>(n));
        ShowMessage(text, "提示");
    }
    showingNotices_ = false;
}

}  // namespace vm

/*
 * Builds the exam window's controls and turns each click and timer tick into a call on
 * ExamSession, then shows what the session returns. Initialise runs the login and only then builds
 * the question grid and the option controls, because both depend on the paper. OnStart hides the
 * rules and shows question 1. shown_ is 0 until the start and is the number used for saving,
 * navigating and grid clicks; the session reads the on-screen answer through the source set in the
 * constructor. Apart from a failed login, Finish is where outcome_ leaves Open, and handlers check
 * outcome_ after each session call that can open a box, since a box's event loop can end the
 * window.
 */
#include "client/gui/CExam.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "client/gui/CKeyboardHook.h"
#include "client/gui/CMyMsgDlg.h"
#include "client/gui/ClientArt.h"
#include "client/gui/QuestionCell.h"
#include "client/gui/OptionButtons.h"
#include "client/gui/WindowPlacement.h"
#include "common/db/Tables.h"
#include "common/gui/BannerLabel.h"
#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"
#include "common/gui/KeyFilter.h"
#include "common/text/ClockText.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"

namespace vm {
namespace {

// Reads the std::string as UTF-8.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// Creates a control tagged with its id for Control and LayOut. Text is set only on labels and
// buttons, and only when given, so an empty text keeps the control's default.
template <class T>
T* Make(QWidget* parent, int id, const QString& text = {}) {
    auto* control = new T(parent);
    gui::SetControlId(control, id);
    if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>) {
        if (!text.isEmpty()) control->setText(text);
    }
    // Off, so that Enter does not press a button as the dialog's default.
    if constexpr (std::is_base_of_v<QPushButton, T>) control->setAutoDefault(false);
    // Static texts start at the top left of their box.
    if constexpr (std::is_base_of_v<QLabel, T>) control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return control;
}

}  // namespace

// session_ is built from options_.connection, which works because options_ is declared, and so
// initialised, before session_. An injected keyboardLock replaces CKeyboardHook, and either one
// lives in keyboardLock_ until the window is destroyed.
CExam::CExam(LoginRequest request, ExamOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      request_(std::move(request)),
      options_(std::move(options)),
      session_(options_.connection) {
    // The lock-down is on from the moment the exam window exists.
    keyboardLock_ = options_.keyboardLock ? options_.keyboardLock()
                                          : std::static_pointer_cast<void>(std::make_shared<CKeyboardHook>());
    setWindowTitle(QStringLiteral("D"));
    setWindowIcon(ClientIcon());
    setFont(gui::PointFont(gui::kSongFace, 12));
    const gui::DialogUnits du(font());
    // A starting size in dialog units of the window font; Initialise later sets the window over
    // the work area.
    resize(du.Size(504, 290));
    BuildControls();
    gui::KeyFilter::Install(this, gui::KeyFilter::Space::Swallow);

    // Only the periods are set here: the clock starts in Initialise, and the countdown and
    // heartbeat start through SyncTimers once the session runs them.
    clock_.setInterval(options_.clockPeriod);
    countdown_.setInterval(options_.countdownPeriod);
    heartbeat_.setInterval(options_.heartbeatPeriod);
    connect(&clock_, &QTimer::timeout, this, &CExam::OnClockTimer);
    connect(&countdown_, &QTimer::timeout, this, &CExam::OnCountdownTimer);
    connect(&heartbeat_, &QTimer::timeout, this, &CExam::OnHeartbeatTimer);

    // Gives the session nothing before the start; after it, the shown number with the ticks
    // currently on screen, saved or not.
    session_.SetShownAnswerSource([this]() -> std::optional<ShownAnswer> {
        if (shown_ == 0) return std::nullopt;
        return ShownAnswer{shown_, ScreenChoice()};
    });
    // Notices the session asks for open as CMyMsgDlg, using the tick period from the options.
    session_.SetTimedNotice([this](const std::string& text, const std::string& caption, int seconds) {
        ShowNotice(text, caption, seconds);
    });
}

// Stops the timers first, so that no tick reaches a window that is being destroyed.
CExam::~CExam() {
    clock_.stop();
    countdown_.stop();
    heartbeat_.stop();
    // Leaves client.mdb as the session's stage says (kept after a failed
    // heartbeat); nothing happens when a button has torn it down already.
    session_.Teardown();
}

// Returns null for an id with no control; the static_casts in Initialise, OnStart and ShowQuestion
// rely on BuildControls having made every id they use.
QWidget* CExam::Control(int id) const { return gui::FindControl(this, id); }

void CExam::BuildControls() {
    banner_ = new gui::BannerLabel(28, 560, this);
    gui::SetControlId(banner_, IDC_BANNER);
    // Placeholders; Initialise replaces both with the name and seat from the login.
    Make<QLabel>(this, IDC_NAME, QStringLiteral("1"));
    Make<QLabel>(this, IDC_SEAT, QStringLiteral("2"));
    clockLabel_ = Make<QLabel>(this, IDC_CLOCK, QStringLiteral("显示时间"));
    Make<QLabel>(this, IDC_TIME_LIMIT);
    countdownLabel_ = Make<QLabel>(this, IDC_COUNTDOWN);
    auto* rules = Make<QLabel>(this, IDC_RULES);
    rules->setWordWrap(true);
    rules->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Make<QLabel>(this, IDC_CHOICE_LABEL, QStringLiteral("考试选择"));
    choice_ = Make<QComboBox>(this, IDC_CHOICE);
    // OnStart compares the current text with kExamChoiceMock, and any other text counts as formal.
    choice_->addItems({Q(kExamChoiceFormal), Q(kExamChoiceMock)});
    choice_->setCurrentIndex(0);
    choice_->setAccessibleName(QStringLiteral("考试选择"));
    connect(Make<QPushButton>(this, IDC_START, QStringLiteral("开始考试")), &QPushButton::clicked, this,
            &CExam::OnStart);
    connect(Make<QPushButton>(this, IDC_RETURN, QStringLiteral("返回")), &QPushButton::clicked, this,
            &CExam::OnReturn);
    connect(Make<QPushButton>(this, IDC_EXIT, QStringLiteral("退出")), &QPushButton::clicked, this,
            &CExam::OnExit);
    Make<QLabel>(this, IDC_SECTION)->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    numberLabel_ = Make<QLabel>(this, IDC_NUMBER);
    numberLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Hidden until OnStart shows it.
    Make<QLabel>(this, IDC_NUMBER_MARK, QStringLiteral("、"))->hide();
    Make<QLabel>(this, IDC_TYPE_LINE);
    stem_ = Make<QPlainTextEdit>(this, IDC_STEM);
    stem_->setReadOnly(true);
    stem_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stem_->setAccessibleName(QStringLiteral("题干"));
    Make<QLabel>(this, IDC_OPTIONS);
    Make<QLabel>(this, IDC_TRUE_LETTER, QStringLiteral("A、"))->hide();
    Make<QLabel>(this, IDC_FALSE_LETTER, QStringLiteral("B、"))->hide();
    auto* previous = Make<QPushButton>(this, IDC_PREVIOUS, QStringLiteral("上一题"));
    auto* next = Make<QPushButton>(this, IDC_NEXT, QStringLiteral("下一题"));
    auto* handIn = Make<QPushButton>(this, IDC_HAND_IN, QStringLiteral("交卷"));
    connect(previous, &QPushButton::clicked, this, &CExam::OnPrevious);
    connect(next, &QPushButton::clicked, this, &CExam::OnNext);
    connect(handIn, &QPushButton::clicked, this, &CExam::OnHandIn);
    previous->hide();
    next->hide();
    handIn->hide();
    Make<QLabel>(this, IDC_YOUR_ANSWER);
    Make<QLabel>(this, IDC_REFERENCE);
    Make<QRadioButton>(this, IDC_SPARE_RADIO)->hide();
    Make<QCheckBox>(this, IDC_SPARE_CHECK)->hide();
    Make<QLabel>(this, IDC_SPARE_STATIC);
}

// When the login fails, it returns before the grid and the option controls exist, with outcome_
// already EndProgram.
bool CExam::Initialise() {
    if (!session_.Login(request_.address, request_.name, request_.seat)) {
        outcome_ = Outcome::EndProgram;
        return false;
    }
    static_cast<QLabel*>(Control(IDC_NAME))->setText(QStringLiteral("考生姓名：") + Q(request_.name));
    static_cast<QLabel*>(Control(IDC_SEAT))->setText(QStringLiteral("座位号：") + Q(request_.seat));
    // Fills the clock at once instead of after one period.
    OnClockTimer();
    clock_.start();

    // After the login, because LayoutGrid works from the session's counts per question type.
    BuildGrid();
    // Maximised over the work area, off the task bar.
    setGeometry(WorkArea());
    setWindowState(Qt::WindowMaximized);
    KeepOffTaskBar(this);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The option controls take their places from the primary screen's size, or from the window's
    // size when there is no screen. LayOut never moves them, so a later resize leaves them where
    // they are.
    BuildOptionControls(screen ? screen->geometry().size() : size());
    static_cast<QLabel*>(Control(IDC_RULES))->setText(Q(kRulesText));
    banner_->SetExamName(Q(session_.ExamName()));
    LayOut(width(), height());
    return true;
}

// LayoutGrid returns headings and cells with ids and pixel rectangles, and they are placed once
// here. Each cell reports its number through clicked, which arrives at OnCellClicked.
void CExam::BuildGrid() {
    const QFont gridFont = gui::PixelFont(gui::kSongFace, 14, 300);
    const GridLayout grid = LayoutGrid(session_.CountTypes());
    for (const GridHeading& h : grid.headings) {
        auto* heading = Make<QLabel>(this, h.id, Q(h.text));
        heading->setFont(gridFont);
        heading->setGeometry(h.rect.x, h.rect.y, h.rect.width, h.rect.height);
    }
    for (const GridCell& c : grid.cells) {
        auto* cell = new vm::QuestionCell(c.number, this);
        gui::SetControlId(cell, c.id);
        cell->setFont(gridFont);
        cell->setGeometry(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
        connect(cell, &vm::QuestionCell::clicked, this, &CExam::OnCellClicked);
        cells_.push_back(cell);
    }
}

void CExam::BuildOptionControls(QSize screen) {
    // At 1920 by 1080, y is 162: radio A spans x 614 to 1823 and y 376 to 423, each following row
    // lies 60 pixels lower, and the letter A sits at x 576 to 599.
    const int cx = screen.width(), cy = screen.height(), y = cy * 3 / 20;
    auto place = [](QWidget* w, int left, int top, int right, int bottom) {
        // place takes exclusive right and bottom edges, and QRect built from two corner points
        // includes them, hence the minus one.
        w->setGeometry(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
        // Every option control starts hidden; ShowQuestion shows the kind that fits the question's
        // type.
        w->hide();
    };
    singleGroup_ = new QButtonGroup(this);
    trueFalseGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* radio = Make<WrappingRadioButton>(this, IDC_SINGLE_A + i, QStringLiteral("单选按钮"));
        // In a group, the group alone makes the buttons exclusive.
        singleGroup_->addButton(radio, i);
        place(radio, cx * 3 / 10 + 38, y + 60 * i + 214, cx * 19 / 20, y + 60 * i + 262);
        singles_.push_back(radio);
        auto* letter = Make<QLabel>(this, IDC_LETTER_A + i, QString(QChar(u'A' + i)) + QStringLiteral("、"));
        letter->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        place(letter, cx * 3 / 10, y + 60 * i + 230, cx * 3 / 10 + 24, y + 60 * i + 250);
        letters_.push_back(letter);
        auto* box = Make<WrappingCheckBox>(this, IDC_MULTIPLE_A + i, QStringLiteral("多选按钮"));
        // Check boxes share the rectangles of the radios; ShowQuestion makes only one kind visible
        // at a time.
        place(box, cx * 3 / 10 + 38, y + 60 * i + 214, cx * 19 / 20, y + 60 * i + 262);
        multiples_.push_back(box);
    }
    auto* yes = Make<QRadioButton>(this, IDC_TRUE, QStringLiteral("正确"));
    auto* no = Make<QRadioButton>(this, IDC_FALSE, QStringLiteral("错误"));
    // Added in this order, so index 0 is 正确 and index 1 is 错误 in trueFalse_, in ShowChoice and in
    // ScreenChoice.
    for (QRadioButton* r : {yes, no}) {
        trueFalseGroup_->addButton(r);
        trueFalse_.push_back(r);
    }
    place(yes, cx * 4 / 10 + 38, y + 300, cx * 4 / 10 + 118, y + 320);
    place(no, cx * 6 / 10 + 38, y + 300, cx * 6 / 10 + 118, y + 320);
}

void CExam::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut(width(), height());
}

void CExam::LayOut(int cx, int cy) {
    // A minimised window has no useful size to lay out.
    if (isMinimized()) return;
    // At 1920 by 1080: a 216, b 576, h 960, d 576, e 1152, f 162, g 736, l 1344. The stem then
    // sits at (576, 160), 1248 wide and 162 high, and the button row at y 736.
    const int a = cy / 5, b = cx * 3 / 10, h = cx * 5 / 10, d = cx * 6 / 20, e = cx * 6 / 10,
              f = cy * 3 / 20, g = a + 520, l = cx * 7 / 10;
    struct Place {
        int id, x, y, width, height;
    };
    // 上一题 shares its place with 返回, and 交卷 shares its place with 退出: OnStart hides 返回 and 退出 and
    // shows the others, and EnterReview swaps 交卷 for 退出.
    const Place places[] = {
        {IDC_BANNER, 400, 10, cx - 800, 60},
        {IDC_NAME, 50, 50, 200, 20},
        {IDC_SEAT, 280, 50, 100, 20},
        {IDC_CLOCK, h, 100, 200, 20},
        {IDC_SECTION, d - 40, 125, 40, 35},
        {IDC_TYPE_LINE, d, 125, 280, 35},
        {IDC_TIME_LIMIT, cx * 15 / 20, 125, 150, 20},
        {IDC_NUMBER, d - 40, 160, 20, 35},
        {IDC_NUMBER_MARK, d - 20, 160, 20, 35},
        {IDC_STEM, b, 160, cx * 13 / 20, f},
        {IDC_OPTIONS, d - 40, f + 180, 40, 35},
        {IDC_COUNTDOWN, e + 180, f + 180, 160, 35},
        {IDC_TRUE_LETTER, cx * 4 / 10, f + 300, 40, 16},
        {IDC_FALSE_LETTER, e, f + 300, 40, 16},
        {IDC_START, e, a + 180, 100, 45},
        {IDC_CHOICE_LABEL, h - 80, a + 184, 80, 35},
        {IDC_CHOICE, h, a + 180, 100, 70},
        {IDC_RULES, b, a + 280, 600, 200},
        {IDC_YOUR_ANSWER, b, a + 467, b, 35},
        {IDC_REFERENCE, l, a + 467, b, 35},
        {IDC_PREVIOUS, h, g, 90, 40},
        {IDC_RETURN, h, g, 90, 40},
        {IDC_NEXT, e, g, 90, 40},
        {IDC_HAND_IN, l, g, 90, 40},
        {IDC_EXIT, l, g, 90, 40},
    };
    // An id with no control is skipped.
    for (const Place& p : places) {
        if (QWidget* control = Control(p.id)) control->setGeometry(p.x, p.y, p.width, p.height);
    }
    // A drop-down list is as tall as its text; the rest of its height in the
    // table is the room of its list.
    choice_->setFixedHeight(choice_->sizeHint().height());
}

void CExam::closeEvent(QCloseEvent* event) {
    // The window manager's close request (Alt+F4 passes the lock-down) would
    // end the exam and lose its answers: only the buttons end the window.
    event->ignore();
}

// Formats the current time on every tick.
void CExam::OnClockTimer() { clockLabel_->setText(Q(ClockText(std::time(nullptr)))); }

// Does nothing once the window has ended. A timer that is already active is left running, because
// starting it again would restart its period.
void CExam::SyncTimers() {
    if (outcome_ != Outcome::Open) return;
    if (session_.CountdownRunning()) {
        if (!countdown_.isActive()) countdown_.start();
    } else {
        countdown_.stop();
    }
    if (session_.HeartbeatRunning()) {
        if (!heartbeat_.isActive()) heartbeat_.start();
    } else {
        heartbeat_.stop();
    }
}

// When Start refuses, nothing on screen changes.
void CExam::OnStart() {
    const ExamKind kind = choice_->currentText() == Q(kExamChoiceMock) ? ExamKind::Mock : ExamKind::Formal;
    if (!session_.Start(kind)) return;
    SyncTimers();
    // With 返回 and 退出 hidden, 交卷 is the only button left that leads out of the exam.
    for (int id : {IDC_RULES, IDC_START, IDC_CHOICE_LABEL, IDC_CHOICE, IDC_RETURN, IDC_EXIT, IDC_YOUR_ANSWER,
                   IDC_REFERENCE})
        Control(id)->hide();
    for (int id : {IDC_PREVIOUS, IDC_NEXT, IDC_HAND_IN, IDC_NUMBER_MARK}) Control(id)->show();
    static_cast<QLabel*>(Control(IDC_TIME_LIMIT))->setText(Q(session_.TimeLimitText()));
    static_cast<QLabel*>(Control(IDC_OPTIONS))->setText(QStringLiteral("选项"));
    ShowQuestion(1);
    SetShown(1);
    UpdateGridMarks();
}

void CExam::SetShown(int n) {
    shown_ = n;
    // Zero clears the number shown.
    numberLabel_->setText(n > 0 ? QString::number(n) : QString());
}

// An unknown number changes nothing. A known one replaces the stem and the review lines before the
// type check, so an unknown type still shows its stem over the previous option controls.
void CExam::ShowQuestion(int n) {
    const auto q = session_.Question(n);
    if (!q) return;
    stem_->setPlainText(Q(q->stem));
    auto* yours = static_cast<QLabel*>(Control(IDC_YOUR_ANSWER));
    auto* reference = static_cast<QLabel*>(Control(IDC_REFERENCE));
    // Review lines appear only when the session has a review for the question, and are cleared
    // otherwise.
    if (const auto review = session_.Review(n)) {
        yours->setText(Q(YourAnswerLine(review->stored)));
        reference->setText(Q(ReferenceAnswerLine(review->reference)));
    } else {
        yours->clear();
        reference->clear();
    }
    const auto choice = ChoiceFromAnswer(q->type, q->reply);
    if (!choice) return;  // a type the window does not know: the controls stay
    shownType_ = q->type;
    static_cast<QLabel*>(Control(IDC_SECTION))->setText(Q(SectionNumberText(q->type)));
    static_cast<QLabel*>(Control(IDC_TYPE_LINE))->setText(Q(TypeLineText(q->type, q->points)));
    const bool single = q->type == kTypeSingle, trueFalse = q->type == kTypeTrueFalse,
               multiple = q->type == kTypeMultiple;
    // Hiding the controls of the other types keeps the shared rectangles showing a single kind.
    Control(IDC_OPTIONS)->show();
    for (int i = 0; i < 4; ++i) {
        singles_[i]->setVisible(single);
        multiples_[i]->setVisible(multiple);
        letters_[i]->setVisible(single || multiple);
        // Option texts are set only on the kind that is visible.
        if (single) singles_[i]->setText(Q(q->options[i]));
        if (multiple) multiples_[i]->setText(Q(q->options[i]));
    }
    for (QAbstractButton* b : trueFalse_) b->setVisible(trueFalse);
    Control(IDC_TRUE_LETTER)->setVisible(trueFalse);
    Control(IDC_FALSE_LETTER)->setVisible(trueFalse);
    ShowChoice(*choice);
}

void CExam::ShowChoice(const AnswerChoice& choice) {
    // An exclusive group keeps one button checked; to show no choice at all
    // (an unanswered question) it is made non-exclusive for the moment.
    auto set = [](QButtonGroup* group, const std::vector<QAbstractButton*>& buttons, const auto& ticks) {
        group->setExclusive(false);
        for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(ticks[i]);
        group->setExclusive(true);
    };
    set(singleGroup_, singles_, choice.single);
    set(trueFalseGroup_, trueFalse_, choice.trueFalse);
    // Check boxes belong to no group, so each one is set directly.
    for (std::size_t i = 0; i < multiples_.size(); ++i) multiples_[i]->setChecked(choice.multiple[i]);
}

// Reads all three kinds, hidden ones included. Before BuildOptionControls the vectors are empty
// and every tick stays false.
AnswerChoice CExam::ScreenChoice() const {
    AnswerChoice choice;
    for (std::size_t i = 0; i < 4 && i < singles_.size(); ++i) {
        choice.single[i] = singles_[i]->isChecked();
        choice.multiple[i] = multiples_[i]->isChecked();
    }
    for (std::size_t i = 0; i < 2 && i < trueFalse_.size(); ++i) choice.trueFalse[i] = trueFalse_[i]->isChecked();
    return choice;
}

// Only a failed save is reported; every other result is silent.
void CExam::SaveShown() {
    if (session_.SaveAnswer(shown_, ScreenChoice()) == SaveResult::Failed)
        ShowMessage("保存答案失败！", kCaptionExam);
}

// Nothing before the start. In review nothing is saved. The save's message box runs its own event
// loop, in which the heartbeat can end the window, so the outcome is checked before moving on.
void CExam::OnPrevious() {
    if (shown_ == 0) return;
    if (!session_.InReview()) SaveShown();
    if (outcome_ != Outcome::Open) return;
    Navigate(PreviousQuestion(shown_));
}

void CExam::OnNext() {
    if (shown_ == 0) return;
    if (!session_.InReview()) SaveShown();
    if (outcome_ != Outcome::Open) return;
    // NextQuestion gets the count so it knows the last question; the step it returns carries
    // either a number to show or a notice.
    Navigate(NextQuestion(shown_, session_.QuestionCount()));
}

// A notice leaves the shown question in place. The notice is modal, so the window may have ended
// by the time it closes, hence the check before the grid is updated.
void CExam::Navigate(const NavigationStep& step) {
    if (!step.notice.empty()) {
        ShowNotice(step.notice, kNavigationCaption, kNavigationNoticeSeconds);
    } else {
        ShowQuestion(step.show);
        SetShown(step.show);
    }
    if (outcome_ == Outcome::Open) UpdateGridMarks();
}

void CExam::OnCellClicked(int number) {
    // Only once questions are shown; the answer on screen is not saved.
    if (shown_ == 0) return;
    SetShown(number);
    ShowQuestion(number);
    UpdateGridMarks();
}

// In review each cell is Correct or Wrong from ReviewMarks at number minus one, and a number
// beyond the marks counts as Wrong. Otherwise answered is indexed by question number: with three
// cells and answered numbers 1, 3 and 7, cells 1 and 3 are marked and 7 is ignored.
void CExam::UpdateGridMarks() {
    if (session_.InReview()) {
        const std::vector<bool> marks = session_.ReviewMarks();
        for (QuestionCell* cell : cells_) {
            const auto k = static_cast<std::size_t>(cell->Number() - 1);
            cell->SetMark(k < marks.size() && marks[k] ? QuestionCell::Mark::Correct : QuestionCell::Mark::Wrong);
        }
        return;
    }
    std::vector<bool> answered(cells_.size() + 1, false);
    for (int n : session_.AnsweredNumbers())
        if (n >= 1 && static_cast<std::size_t>(n) < answered.size()) answered[n] = true;
    for (QuestionCell* cell : cells_)
        cell->SetMark(answered[cell->Number()] ? QuestionCell::Mark::Answered : QuestionCell::Mark::None);
}

void CExam::OnHandIn() {
    countdown_.stop();  // the countdown stands while the question is open
    // ConfirmHandIn may open boxes, and HandleHandIn decides whether the countdown comes back.
    HandleHandIn(session_.ConfirmHandIn());
}

// Exit returns at once, because OnExit has already ended the window. The other outcomes leave the
// exam as it is, and SyncTimers restarts the countdown stopped in OnHandIn when the session still
// counts.
void CExam::HandleHandIn(HandInOutcome outcome) {
    switch (outcome) {
    case HandInOutcome::Review:
        EnterReview();
        break;
    case HandInOutcome::Exit:
        OnExit();
        return;
    case HandInOutcome::NotConfirmed:
    case HandInOutcome::Failed:
    case HandInOutcome::NotAllowed:
        break;
    }
    SyncTimers();
    if (outcome_ == Outcome::Open) UpdateGridMarks();
}

// Review starts again from question 1, with 退出 in the place of 交卷, the answer lines shown and the
// countdown hidden.
void CExam::EnterReview() {
    Control(IDC_HAND_IN)->hide();
    for (int id : {IDC_EXIT, IDC_YOUR_ANSWER, IDC_REFERENCE}) Control(id)->show();
    ShowQuestion(1);
    SetShown(1);
    countdownLabel_->hide();
    UpdateGridMarks();
}

void CExam::OnCountdownTimer() {
    const TickResult tick = session_.CountdownTick();
    // A tick that did not count means the session has stopped counting, and SyncTimers then stops
    // the timer.
    if (!tick.counted) {
        SyncTimers();
        return;
    }
    countdownLabel_->setText(Q(tick.countdownText));
    if (!tick.timeUp) return;
    // Zero is on screen before the notice opens.
    countdown_.stop();
    countdownLabel_->repaint();
    HandleHandIn(session_.ForceHandIn());
}

void CExam::OnHeartbeatTimer() {
    if (!session_.Heartbeat()) {
        // The message has been shown; the answers stay in client.mdb.
        Finish(Outcome::EndProgram);
        return;
    }
    // A successful beat keeps the timers in step with the session.
    SyncTimers();
}

// Modal: returns when the notice closes, after the given seconds counted at options_.noticeTick.
void CExam::ShowNotice(const std::string& text, const std::string& caption, int seconds) {
    CMyMsgDlg notice(this);
    notice.SetMessage(Q(text));
    notice.SetCaption(Q(caption));
    notice.SetSeconds(seconds);
    notice.SetTickPeriod(options_.noticeTick);
    notice.exec();
}

// The session is torn down before Finish, so the Teardown in the destructor then does nothing.
void CExam::OnExit() {
    clock_.stop();
    session_.Teardown();
    Finish(Outcome::Exit);
}

void CExam::OnReturn() {
    clock_.stop();
    session_.Teardown();
    // Return makes the caller open a fresh login window.
    Finish(Outcome::Return);
}

// The first call wins; any later call returns at once, so an outcome set here is never
// overwritten.
void CExam::Finish(Outcome outcome) {
    if (outcome_ != Outcome::Open) return;
    outcome_ = outcome;
    clock_.stop();
    countdown_.stop();
    heartbeat_.stop();
    // Boxes open over the window (a notice, a question, a message) close
    // first, innermost first, so that every modal loop comes back.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* top = QApplication::activeModalWidget();
        auto* box = qobject_cast<QDialog*>(top);
        if (!box || box == this) break;
        box->done(QDialog::Rejected);
    }
    // Accepted for every outcome; the caller reads GetOutcome, not the result code.
    done(QDialog::Accepted);
}

}  // namespace vm

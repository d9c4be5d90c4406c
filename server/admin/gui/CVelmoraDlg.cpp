/*
 * Builds the administration window from constant tables of controls placed in dialog units, then
 * connects each button to a handler, found by its control id. The constructor runs BuildControls
 * and then OnInitDialog, which starts the window logged out; OnLogin unlocks the controls listed
 * in kLoggedInOnly. Each change to a count box runs OnCountChanged, which writes the checked text
 * back into the boxes. Imports and the About box run as modal child dialogs. The window never
 * opens what comes next: EndWith records it in next_ and accepts, and the caller reads NextStep()
 * and Settings().
 */
#include "server/admin/gui/CVelmoraDlg.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "common/db/Tables.h"
#include "common/gui/BannerLabel.h"
#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"
#include "common/gui/KeyFilter.h"
#include "common/settings/Settings.h"
#include "common/text/LeadingNumber.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/admin/AdminActions.h"
#include "server/admin/gui/CAboutDlg.h"
#include "server/admin/gui/CImportDlg.h"
#include "server/res/ServerArt.h"
#include "server/scores/ScoreList.h"
#include "server/service/PaperAssembly.h"
#include "server/service/ServiceEntry.h"

namespace vm {
namespace {

// Position and size in dialog units; place converts them to pixels through the DialogUnits made
// from the window's font.
struct Rect {
    int x, y, w, h;
};

struct StaticText {
    const char* text;
    Rect rect;
};

struct GroupText {
    const char* title;
    Rect rect;
};

// Titles and frames of the four group boxes.
constexpr GroupText kGroups[] = {
    {"系统登录", {26, 67, 162, 130}},  {"题库管理", {267, 67, 188, 55}},
    {"考生管理", {266, 142, 188, 55}}, {"考试设置", {26, 209, 307, 126}},
};

// Static texts; a "\n" splits a label into two rows, which is why those labels are 17 or 18 units
// high where single-row ones are 9.
constexpr StaticText kLabels[] = {
    {"用户名", {50, 92, 23, 9}},           {"密  码", {50, 127, 23, 9}},
    {"考试名称\n（选填）", {38, 228, 32, 17}}, {"单选题", {38, 259, 23, 9}},
    {"判断题", {108, 259, 23, 9}},         {"多选题", {177, 259, 23, 9}},
    {"考试\n时限", {247, 255, 16, 17}},     {"分钟", {294, 259, 16, 9}},
    {"考卷类型：", {38, 290, 38, 9}},       {"所有考生\n同一考卷", {84, 305, 32, 18}},
    {"单号A卷\n双号B卷", {132, 305, 31, 18}}, {"每位考生\n随机组卷", {179, 305, 32, 18}},
};

struct ButtonSpec {
    int id;
    const char* text;
    Rect rect;
};

// Every button is built from this table with its id; its handler is connected later by that id, so
// an id added here and never connected gives a button that does nothing.
constexpr ButtonSpec kButtons[] = {
    {CVelmoraDlg::IDC_LOGIN, "登录", {95, 157, 36, 20}},
    {CVelmoraDlg::IDC_IMPORT_QUESTIONS, "题目导入", {284, 85, 36, 20}},
    {CVelmoraDlg::IDC_DELETE_QUESTIONS, "删除题库", {344, 85, 36, 20}},
    {CVelmoraDlg::IDC_QUESTION_TEMPLATE, "显示模板", {404, 85, 36, 20}},
    {CVelmoraDlg::IDC_IMPORT_EXAMINEES, "导入考生", {283, 160, 36, 20}},
    {CVelmoraDlg::IDC_DELETE_EXAMINEES, "删除考生", {344, 160, 36, 20}},
    {CVelmoraDlg::IDC_EXAMINEE_TEMPLATE, "显示模板", {404, 160, 36, 20}},
    {CVelmoraDlg::IDC_ENTER_SERVICE, "进入\n考试服务", {248, 290, 37, 25}},
    {CVelmoraDlg::IDC_SCORES, "成绩管理", {371, 234, 36, 20}},
    {CVelmoraDlg::IDC_EXIT, "退出", {371, 280, 36, 20}},
};

struct EditSpec {
    int id;
    Rect rect;
    bool digitsOnly;
};

// Boxes marked digitsOnly get a validator that accepts digits only: typing "6a0" leaves "60".
constexpr EditSpec kEdits[] = {
    {CVelmoraDlg::IDC_USER, {76, 89, 80, 15}, false},
    {CVelmoraDlg::IDC_PASSWORD, {76, 124, 80, 15}, false},
    {CVelmoraDlg::IDC_EXAM_NAME, {73, 229, 236, 15}, false},
    {CVelmoraDlg::IDC_SINGLE_COUNT, {63, 256, 30, 15}, true},
    {CVelmoraDlg::IDC_TRUE_FALSE_COUNT, {133, 256, 30, 15}, true},
    {CVelmoraDlg::IDC_MULTIPLE_COUNT, {202, 256, 30, 15}, true},
    {CVelmoraDlg::IDC_TIME_LIMIT, {265, 256, 26, 15}, true},
};

struct RadioSpec {
    int id;
    const char* word;
    Rect rect;
};

// The word is both the radio's label and the value stored in paperType_ when it is clicked, so
// clicking the AB radio hands "AB卷" on to the exam service.
constexpr RadioSpec kRadios[] = {
    {CVelmoraDlg::IDC_PAPER_UNIFIED, "统一卷", {84, 288, 34, 11}},
    {CVelmoraDlg::IDC_PAPER_AB, "AB卷", {133, 288, 34, 11}},
    {CVelmoraDlg::IDC_PAPER_RANDOM, "随机卷", {179, 288, 34, 11}},
};

// Controls usable only after the login.
constexpr int kLoggedInOnly[] = {
    CVelmoraDlg::IDC_SINGLE_COUNT,      CVelmoraDlg::IDC_TRUE_FALSE_COUNT, CVelmoraDlg::IDC_MULTIPLE_COUNT,
    CVelmoraDlg::IDC_TIME_LIMIT,        CVelmoraDlg::IDC_EXAM_NAME,        CVelmoraDlg::IDC_IMPORT_QUESTIONS,
    CVelmoraDlg::IDC_DELETE_QUESTIONS,  CVelmoraDlg::IDC_QUESTION_TEMPLATE, CVelmoraDlg::IDC_IMPORT_EXAMINEES,
    CVelmoraDlg::IDC_DELETE_EXAMINEES,  CVelmoraDlg::IDC_EXAMINEE_TEMPLATE, CVelmoraDlg::IDC_ENTER_SERVICE,
    CVelmoraDlg::IDC_SCORES,
};

// Index i here, countIds[i] in BuildControls, counts_[i] and countBoxes_[i] all name the same
// question type, in the order single choice, true/false, multiple choice.
constexpr const char* kCountTypes[3] = {kTypeSingle, kTypeTrueFalse, kTypeMultiple};

// QString::toStdString yields UTF-8, the form that the checks and the database calls take.
std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// With CustomizeWindowHint, only the listed hints appear: a title bar with system menu, minimize
// and close, and no maximize button. A hook in desktop_ may be empty; each caller checks it before
// use.
CVelmoraDlg::CVelmoraDlg(gui::DesktopHooks desktop, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      desktop_(std::move(desktop)),
      paperType_(QString::fromUtf8(kPaperUnified)) {
    // Controls must exist before OnInitDialog, which finds them by id.
    setWindowTitle(QStringLiteral("Quorvane — 综合管理"));
    setWindowIcon(gui::ServerIcon());
    BuildControls();
    OnInitDialog();
}

void CVelmoraDlg::BuildControls() {
    // The font is set before the DialogUnits are made from it, because dialog units are measured
    // from the font; 477 by 353 units then sets the fixed window size.
    const QFont font = gui::PointFont(gui::kSongFace, 11);
    setFont(font);
    const gui::DialogUnits du(font);
    setFixedSize(du.Size(477, 353));
    auto place = [&](QWidget* w, const Rect& r) { w->setGeometry(du.Rect(r.x, r.y, r.w, r.h)); };

    // Group boxes first, so that they lie under the controls they frame.
    for (const auto& g : kGroups) place(new QGroupBox(QString::fromUtf8(g.title), this), g.rect);

    auto* banner = new gui::BannerLabel(36, 600, this);
    // Ids let the handlers and the tests find each control with gui::FindControl.
    gui::SetControlId(banner, IDC_BANNER);
    banner->setAlignment(Qt::AlignCenter);
    place(banner, {23, 10, 433, 45});

    for (const auto& l : kLabels) place(new QLabel(QString::fromUtf8(l.text), this), l.rect);

    auto* logo = new QLabel(this);
    gui::SetControlId(logo, IDC_LOGO);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(gui::ServerLogo());
    place(logo, {197, 104, 60, 60});

    // "[0-9]*" also matches the empty text, so a digit box can still be cleared; each validator is
    // parented to its box and goes with it.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    for (const auto& e : kEdits) {
        auto* edit = new QLineEdit(this);
        gui::SetControlId(edit, e.id);
        edit->setAlignment(Qt::AlignCenter);
        if (e.digitsOnly) edit->setValidator(new QRegularExpressionValidator(digits, edit));
        place(edit, e.rect);
    }
    // Set after the loop, since the password box exists only once the loop has made it.
    gui::FindControl<QLineEdit>(this, IDC_PASSWORD)->setEchoMode(QLineEdit::Password);

    for (const auto& r : kRadios) {
        auto* radio = new QRadioButton(QString::fromUtf8(r.word), this);
        gui::SetControlId(radio, r.id);
        place(radio, r.rect);
        const QString word = QString::fromUtf8(r.word);
        // The word is captured by value; clicking a radio that is already checked leaves it
        // checked and stores the same word again.
        connect(radio, &QRadioButton::clicked, this, [this, radio, word] {
            if (radio->isChecked()) paperType_ = word;
        });
    }

    for (const auto& b : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        gui::SetControlId(button, b.id);
        // With no auto-default button, Enter in a box does not press whichever button has the
        // focus.
        button->setAutoDefault(false);
        place(button, b.rect);
    }
    // Works only for ids made from kButtons; FindControl is called once, at connection time.
    auto on = [this](int id, void (CVelmoraDlg::*handler)()) {
        connect(gui::FindControl<QPushButton>(this, id), &QPushButton::clicked, this, handler);
    };
    on(IDC_LOGIN, &CVelmoraDlg::OnLogin);
    on(IDC_IMPORT_QUESTIONS, &CVelmoraDlg::OnImportQuestions);
    on(IDC_DELETE_QUESTIONS, &CVelmoraDlg::OnDeleteQuestions);
    on(IDC_IMPORT_EXAMINEES, &CVelmoraDlg::OnImportExaminees);
    on(IDC_DELETE_EXAMINEES, &CVelmoraDlg::OnDeleteExaminees);
    on(IDC_ENTER_SERVICE, &CVelmoraDlg::OnEnterService);
    on(IDC_SCORES, &CVelmoraDlg::OnScores);
    on(IDC_EXIT, &CVelmoraDlg::OnExit);
    // The template buttons ask the desktop to open the workbook of the
    // working folder; as with the shell's "open", the result is not shown.
    auto openTemplate = [this](int id, const char* file) {
        // The path is resolved against the current folder at click time, not at construction, so a
        // change of working folder changes which workbook opens.
        connect(gui::FindControl<QPushButton>(this, id), &QPushButton::clicked, this, [this, file] {
            if (desktop_.openFile) desktop_.openFile(QDir::current().absoluteFilePath(QString::fromUtf8(file)));
        });
    };
    openTemplate(IDC_QUESTION_TEMPLATE, "questions.xls");
    openTemplate(IDC_EXAMINEE_TEMPLATE, "examinee.xls");

    // Boxes are cached once, and i is captured by value, so each box's change checks that box
    // alone.
    const int countIds[3] = {IDC_SINGLE_COUNT, IDC_TRUE_FALSE_COUNT, IDC_MULTIPLE_COUNT};
    for (int i = 0; i < 3; ++i) {
        countBoxes_[i] = gui::FindControl<QLineEdit>(this, countIds[i]);
        connect(countBoxes_[i], &QLineEdit::textChanged, this, [this, i] { OnCountChanged(i); });
    }

    // The platform has no system menu to add to: the About item is on the
    // window's context menu.
    auto* about = new QAction(QStringLiteral("关于 Velmora(&A)..."), this);
    connect(about, &QAction::triggered, this, &CVelmoraDlg::OnAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // The tests expect that no space can be typed into the boxes and that Space on a focused
    // button does not press it.
    gui::KeyFilter::Install(this, gui::KeyFilter::Space::Swallow);
}

// setChecked does not emit clicked, so paperType_ keeps the value given in the constructor until
// the user clicks a radio. When no exam name can be loaded, value_or leaves the remembered name
// empty.
void CVelmoraDlg::OnInitDialog() {
    SetLoggedIn(false);
    gui::FindControl<QRadioButton>(this, IDC_PAPER_UNIFIED)->setChecked(true);
    examName_ = QString::fromStdString(scores::LoadExamName().value_or(std::string()));
    gui::FindControl<QLineEdit>(this, IDC_USER)->setFocus();
}

// The login button is always the opposite of the locked controls; the user and password boxes stay
// enabled either way.
void CVelmoraDlg::SetLoggedIn(bool loggedIn) {
    loggedIn_ = loggedIn;
    for (int id : kLoggedInOnly) gui::FindControl(this, id)->setEnabled(loggedIn);
    gui::FindControl(this, IDC_LOGIN)->setEnabled(!loggedIn);
}

// Emptiness is checked before the credentials, so an empty field never reaches VerifyAdminLogin.
// The comparison is exact: a different case, an extra digit or a trailing space is refused. On
// success both boxes are cleared, and the exam name box is filled only when a name is remembered.
void CVelmoraDlg::OnLogin() {
    auto* user = gui::FindControl<QLineEdit>(this, IDC_USER);
    auto* password = gui::FindControl<QLineEdit>(this, IDC_PASSWORD);
    if (user->text().isEmpty() || password->text().isEmpty()) {
        ShowMessage("用户名或密码不能为空！");
        return;
    }
    if (!VerifyAdminLogin(Utf8(user->text()), Utf8(password->text()))) {
        ShowMessage("用户名或密码不正确!", kCaptionNotice);
        return;
    }
    SetLoggedIn(true);
    user->clear();
    password->clear();
    if (!examName_.isEmpty()) gui::FindControl<QLineEdit>(this, IDC_EXAM_NAME)->setText(examName_);
}

// Rereads all three boxes, then replaces the changed one with the checked text. A refused count
// becomes empty, and the focus goes back only if the text began with a nonzero number. With three
// true/false questions, typing "5" empties the box and puts the focus in it; typing "0" empties it
// without moving the focus. The tests expect a message for "5" and none for "0".
void CVelmoraDlg::OnCountChanged(int box) {
    for (int i = 0; i < 3; ++i) counts_[i] = countBoxes_[i]->text();
    const QString typed = counts_[box];
    counts_[box] = QString::fromStdString(CheckedCountText(kCountTypes[box], Utf8(typed)));
    if (counts_[box].isEmpty() && LeadingInteger(Utf8(typed)) != 0) {
        countBoxes_[box]->setFocus();
    }
    // Write the members back; only a box that was emptied changes, and its
    // change runs the check once more on the empty text, which passes.
    for (int i = 0; i < 3; ++i) {
        if (countBoxes_[i]->text() != counts_[i]) countBoxes_[i]->setText(counts_[i]);
    }
}

// A missing hook or a cancelled choice (empty path) ends the import without a message. A wrong
// name is refused before any dialog opens, and the name check distinguishes case, so
// "Questions.xls" is refused. Each import dialog is a local object run modally by exec.
void CVelmoraDlg::ImportWorkbook(const char* expectedName, bool questions) {
    if (!desktop_.chooseWorkbook) return;
    const QString path = desktop_.chooseWorkbook(this);
    if (path.isEmpty()) return;
    if (!IsExpectedWorkbook(Utf8(path), expectedName)) {
        ShowMessage(std::string("请选择'") + expectedName + "'文件", kCaptionNotice);
        return;
    }
    if (questions) {
        CImportExam dlg(path, this);
        dlg.exec();
    } else {
        CImportExaminee dlg(path, this);
        dlg.exec();
    }
}

void CVelmoraDlg::OnImportQuestions() { ImportWorkbook("questions.xls", true); }
void CVelmoraDlg::OnImportExaminees() { ImportWorkbook("examinee.xls", false); }

// The tests answer a question that comes with this call; when the answer is No, the bank is left
// as it is.
void CVelmoraDlg::OnDeleteQuestions() { DeleteQuestionBank(); }

void CVelmoraDlg::OnDeleteExaminees() {
    // The remembered exam name lives in the examinee list and goes with it.
    if (DeleteAllExaminees() == DeleteResult::Deleted) examName_.clear();
}

// The settings are built in a local and moved into settings_ only when the check passes, so a
// refused attempt leaves Settings() unchanged. Only the single-choice count box and the time-limit
// box can get the focus back; any other refusal leaves the focus where it is.
void CVelmoraDlg::OnEnterService() {
    for (int i = 0; i < 3; ++i) counts_[i] = countBoxes_[i]->text();
    ExamSettings settings;
    settings.singleCount = Utf8(counts_[0]);
    settings.trueFalseCount = Utf8(counts_[1]);
    settings.multipleCount = Utf8(counts_[2]);
    settings.examName = Utf8(gui::FindControl<QLineEdit>(this, IDC_EXAM_NAME)->text());
    settings.timeLimit = Utf8(gui::FindControl<QLineEdit>(this, IDC_TIME_LIMIT)->text());
    settings.paperType = Utf8(paperType_);
    const EntryCheck check = CheckServiceEntry(settings);
    if (!check.ok) {
        if (check.focus == EntryFocus::SingleCount) countBoxes_[0]->setFocus();
        if (check.focus == EntryFocus::TimeLimit) gui::FindControl(this, IDC_TIME_LIMIT)->setFocus();
        return;
    }
    settings_ = std::move(settings);
    EndWith(Next::ExamService);
}

// An empty optional, which the tests show when the database is missing, counts as no examinee, and
// the window stays open.
void CVelmoraDlg::OnScores() {
    if (ExamineesForScores().value_or(false)) EndWith(Next::Scores);
}

void CVelmoraDlg::OnExit() { EndWith(Next::Exit); }

void CVelmoraDlg::OnAbout() {
    CAboutDlg about(this);
    about.exec();
}

// next_ is set before accept, so NextStep() is already correct when exec returns; closing from the
// title bar leaves it at Closed.
void CVelmoraDlg::EndWith(Next next) {
    next_ = next;
    accept();
}

}  // namespace vm

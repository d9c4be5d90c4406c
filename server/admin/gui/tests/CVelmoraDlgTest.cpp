// The administration window on a real server.mdb, worked through its controls.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "common/settings/Settings.h"
#include "server/admin/gui/CAboutDlg.h"
#include "server/admin/gui/CImportDlg.h"
#include "server/admin/gui/CVelmoraDlg.h"
#include "server/admin/gui/tests/AdminWindowFixture.h"
#include "tests/support/QtTestHelpers.h"

namespace vm {
namespace {

using D = CVelmoraDlg;
using test::Box;
using test::Click;
using test::Type;

// The test's own copy of the thirteen ids that the login unlocks, in a different order, so that a
// change to the window's list shows up as a failing test.
constexpr int kLoggedInOnly[] = {D::IDC_IMPORT_QUESTIONS, D::IDC_DELETE_QUESTIONS, D::IDC_QUESTION_TEMPLATE,
                                 D::IDC_IMPORT_EXAMINEES, D::IDC_DELETE_EXAMINEES, D::IDC_EXAMINEE_TEMPLATE,
                                 D::IDC_ENTER_SERVICE,    D::IDC_SCORES,           D::IDC_SINGLE_COUNT,
                                 D::IDC_TRUE_FALSE_COUNT, D::IDC_MULTIPLE_COUNT,   D::IDC_TIME_LIMIT,
                                 D::IDC_EXAM_NAME};

// BankFixture supplies the test database and the recorded messages; with the program name set,
// messages given no caption of their own are expected with "Velmora".
class AdminWindowTest : public test::BankFixture {
protected:
    void SetUp() override {
        BankFixture::SetUp();
        SetProgramName("Velmora");
    }

    // Shown, so that isVisible, the focus and the key clicks act as they do on screen. The hooks
    // point into desktop, which outlives the window, since each test destroys its window first.
    std::unique_ptr<CVelmoraDlg> Open() {
        auto dlg = std::make_unique<CVelmoraDlg>(desktop.Hooks());
        dlg->show();
        return dlg;
    }

    // Typed key by key, so the key filter and the validators act as they do for a person. A
    // failing ASSERT here ends only this helper, not the calling test.
    static void LogIn(CVelmoraDlg& dlg) {
        Type(&dlg, D::IDC_USER, kDefaultAdminUserName);
        Type(&dlg, D::IDC_PASSWORD, kDefaultAdminPassword);
        Click(&dlg, D::IDC_LOGIN);
        ASSERT_TRUE(dlg.LoggedIn());
    }

    // Requires exactly one message and then clears the record, so the next step starts with none;
    // on a wrong count it prints the last text shown.
    void ExpectOnly(const std::string& text, const std::string& caption) {
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? "" : shown.back().text);
        EXPECT_EQ(shown[0].text, text);
        EXPECT_EQ(shown[0].caption, caption);
        messages.Clear();
    }

    test::FakeDesktop desktop;
};

// The remembered exam name is the examinee's 备注 value and appears in its box only after the login.
TEST_F(AdminWindowTest, LoginChecksBothFieldsExactly) {
    AddExaminee("张三", "1");
    Execute("update examinee set 备注='期末考试' where 编号=1");
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), "Quorvane — 综合管理");
    EXPECT_EQ(gui::FindControl<QLabel>(dlg.get(), D::IDC_BANNER)->text(), "***有限公司\nQuorvane");
    for (int id : kLoggedInOnly) EXPECT_FALSE(gui::FindControl(dlg.get(), id)->isEnabled()) << id;
    for (int id : {D::IDC_PAPER_UNIFIED, D::IDC_PAPER_AB, D::IDC_PAPER_RANDOM, D::IDC_EXIT, D::IDC_LOGIN})
        EXPECT_TRUE(gui::FindControl(dlg.get(), id)->isEnabled()) << id;
    EXPECT_TRUE(gui::FindControl<QRadioButton>(dlg.get(), D::IDC_PAPER_UNIFIED)->isChecked());

    const struct {
        const char* user;
        const char* password;
        const char* text;
        const char* caption;
    } refused[] = {
        {"", "", "用户名或密码不能为空！", "Velmora"},
        {"kt2097", "", "用户名或密码不能为空！", "Velmora"},
        {"", "628", "用户名或密码不能为空！", "Velmora"},
        {"KT2097", "628", "用户名或密码不正确!", "提示"},
        {"kt2097", "6280", "用户名或密码不正确!", "提示"},
        {"kt2097 ", "628", "用户名或密码不正确!", "提示"},
    };
    // setText bypasses the key filter, which is how the case with a trailing space gets its space.
    // Empty fields are reported with the program's caption; wrong but filled fields, with "提示".
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        Box(dlg.get(), D::IDC_USER)->setText(c.user);
        Box(dlg.get(), D::IDC_PASSWORD)->setText(c.password);
        Click(dlg.get(), D::IDC_LOGIN);
        ExpectOnly(c.text, c.caption);
        EXPECT_FALSE(dlg->LoggedIn());
        // A refusal keeps the typed text; only a successful login clears the boxes.
        EXPECT_EQ(Box(dlg.get(), D::IDC_USER)->text(), c.user);  // the boxes keep their text
        EXPECT_FALSE(gui::FindControl(dlg.get(), D::IDC_SCORES)->isEnabled());
    }

    Box(dlg.get(), D::IDC_USER)->clear();
    Box(dlg.get(), D::IDC_PASSWORD)->clear();
    LogIn(*dlg);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(Box(dlg.get(), D::IDC_USER)->text(), "");
    EXPECT_EQ(Box(dlg.get(), D::IDC_PASSWORD)->text(), "");
    EXPECT_FALSE(gui::FindControl(dlg.get(), D::IDC_LOGIN)->isEnabled());
    EXPECT_TRUE(Box(dlg.get(), D::IDC_USER)->isEnabled());
    for (int id : kLoggedInOnly) EXPECT_TRUE(gui::FindControl(dlg.get(), id)->isEnabled()) << id;
    EXPECT_EQ(Box(dlg.get(), D::IDC_EXAM_NAME)->text(), "期末考试");
}

TEST_F(AdminWindowTest, CountCheckRunsOnEveryChange) {
    AddNumberedQuestions(kTypeSingle, 4, "单");
    AddNumberedQuestions(kTypeTrueFalse, 3, "判");
    auto dlg = Open();
    LogIn(*dlg);

    // "0" is removed again, silently.
    Type(dlg.get(), D::IDC_SINGLE_COUNT, "0");
    // With four single-choice questions in the bank, "0" is emptied and no message is shown.
    EXPECT_EQ(Box(dlg.get(), D::IDC_SINGLE_COUNT)->text(), "");
    EXPECT_TRUE(messages.Messages().empty());

    // Too many: the bank's count is shown and the box emptied, with the focus in it.
    Type(dlg.get(), D::IDC_SINGLE_COUNT, "2");
    // Five against a bank of three true/false questions is refused.
    Type(dlg.get(), D::IDC_TRUE_FALSE_COUNT, "5");
    ExpectOnly("题库中“判断题”数目为3，输入无效！", "提示");
    EXPECT_EQ(Box(dlg.get(), D::IDC_TRUE_FALSE_COUNT)->text(), "");
    EXPECT_EQ(dlg->focusWidget(), Box(dlg.get(), D::IDC_TRUE_FALSE_COUNT));
    EXPECT_EQ(Box(dlg.get(), D::IDC_SINGLE_COUNT)->text(), "2");  // the other boxes keep theirs

    // Checked per keystroke: "4" passes, "41" does not.
    Box(dlg.get(), D::IDC_SINGLE_COUNT)->clear();
    // "4" passes on its own; the second key makes "41", which is refused, and the box is emptied.
    Type(dlg.get(), D::IDC_SINGLE_COUNT, "41");
    ExpectOnly("题库中“单选题”数目为4，输入无效！", "提示");
    EXPECT_EQ(Box(dlg.get(), D::IDC_SINGLE_COUNT)->text(), "");

    // A type the bank does not hold at all.
    Type(dlg.get(), D::IDC_MULTIPLE_COUNT, "1");
    // With no multiple-choice question in the bank, even 1 is refused and the count is reported as
    // 0.
    ExpectOnly("题库中“多选题”数目为0，输入无效！", "提示");

    // A change made by the program is checked as well; letters cannot be typed.
    Box(dlg.get(), D::IDC_TRUE_FALSE_COUNT)->setText("9");
    ExpectOnly("题库中“判断题”数目为3，输入无效！", "提示");
    Type(dlg.get(), D::IDC_TIME_LIMIT, "6a0");
    EXPECT_EQ(Box(dlg.get(), D::IDC_TIME_LIMIT)->text(), "60");
}

// The refusals come in a fixed order: empty bank, no examinees, zero total count, zero time limit,
// then the per-type count checked again against the bank.
TEST_F(AdminWindowTest, EntryChecksInOrderThenHandsOverTheSixTexts) {
    auto dlg = Open();
    LogIn(*dlg);
    Box(dlg.get(), D::IDC_EXAM_NAME)->setText("期末\"考试'");
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    ExpectOnly("题库为空，不能进入考试服务！", "警告");  // and nothing about the examinees

    AddNumberedQuestions(kTypeSingle, 4, "单");
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    ExpectOnly("考生为空，不能进入考试服务！", "警告");

    AddExaminee("张三", "1");
    AddExaminee("李四", "2");
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    ExpectOnly("考题总数目不能为0", "提示");
    EXPECT_EQ(dlg->focusWidget(), Box(dlg.get(), D::IDC_SINGLE_COUNT));
    // The exam name, quotes included, is written to the examinees even though this entry was
    // refused.
    EXPECT_EQ(QueryText("select 备注 from examinee where 编号=1"), "期末\"考试'");  // stored all the same

    Type(dlg.get(), D::IDC_SINGLE_COUNT, "3");
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    ExpectOnly("考试时限不能为0", "提示");
    EXPECT_EQ(dlg->focusWidget(), Box(dlg.get(), D::IDC_TIME_LIMIT));

    // The bank shrank after the count was typed: the entry refuses with the
    // count check's message.
    Type(dlg.get(), D::IDC_TIME_LIMIT, "45");
    // Two single-choice questions are removed after "3" was typed, so only the entry's recheck can
    // catch it.
    Execute("delete from question where 题干 in ('单0','单1')");
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    ExpectOnly("题库中“单选题”数目为2，输入无效！", "提示");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->NextStep(), D::Next::Closed);

    // Two now matches the bank exactly and passes the count check.
    Box(dlg.get(), D::IDC_SINGLE_COUNT)->setText("2");
    Click(dlg.get(), D::IDC_PAPER_AB);
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->NextStep(), D::Next::ExamService);
    const ExamSettings& s = dlg->Settings();
    EXPECT_EQ(s.singleCount, "2");
    // Untouched boxes are handed over as empty texts, unchanged.
    EXPECT_EQ(s.trueFalseCount, "");
    EXPECT_EQ(s.multipleCount, "");
    EXPECT_EQ(s.examName, "期末\"考试'");
    EXPECT_EQ(s.timeLimit, "45");
    EXPECT_EQ(s.paperType, "AB卷");
}

TEST_F(AdminWindowTest, AnUnansweredQuestionBlocksTheEntry) {
    AddNumberedQuestions(kTypeSingle, 2, "单");
    AddExaminee("张三", "1");
    // A null answer in a single question blocks the entry even with questions and examinees
    // present.
    Execute("update question set 答案=null where 题干='单1'");
    auto dlg = Open();
    LogIn(*dlg);
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    ExpectOnly("题库中有题目存在空答案，不能考试！", "警告");
}

TEST_F(AdminWindowTest, DeleteButtonsAskAndForgetTheExamNameWithTheExaminees) {
    AddNumberedQuestions(kTypeSingle, 2, "单");
    AddExaminee("张三", "1");
    Execute("update examinee set 备注='期末考试' where 编号=1");
    auto dlg = Open();
    LogIn(*dlg);
    // The first queued answer is No, so nothing is deleted; the next Yes empties the bank.
    messages.QueueAnswer(MsgAnswer::No);
    Click(dlg.get(), D::IDC_DELETE_QUESTIONS);
    EXPECT_EQ(CountRows(kTableQuestion), 2);
    messages.QueueAnswer(MsgAnswer::Yes);
    Click(dlg.get(), D::IDC_DELETE_QUESTIONS);
    EXPECT_EQ(CountRows(kTableQuestion), 0);
    messages.QueueAnswer(MsgAnswer::Yes);
    Click(dlg.get(), D::IDC_DELETE_EXAMINEES);
    EXPECT_EQ(CountRows(kTableExaminee), 0);
    EXPECT_EQ(dlg->RememberedExamName(), "");
    messages.Clear();
    // A second delete finds the list already empty and only reports it.
    Click(dlg.get(), D::IDC_DELETE_EXAMINEES);
    ExpectOnly("考生库已为空", "提示");
}

TEST_F(AdminWindowTest, WorkbookMustCarryItsExactName) {
    auto dlg = Open();
    LogIn(*dlg);
    const QString folder = QString::fromStdString(Dir().string());
    // The chooser answers are consumed in order: a cancel, a name differing only in case, then the
    // other workbook.
    desktop.chosen = {"", folder + "/Questions.xls", folder + "/examinee.xls"};
    for (int k = 0; k < 3; ++k) Click(dlg.get(), D::IDC_IMPORT_QUESTIONS);
    EXPECT_EQ(desktop.chooserCalls, 3);
    auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 2u);  // nothing for the cancelled choice
    for (const auto& m : shown) {
        EXPECT_EQ(m.text, "请选择'questions.xls'文件");
        EXPECT_EQ(m.caption, "提示");
    }
    messages.Clear();
    // The questions workbook is refused by the examinee import.
    desktop.chosen = {folder + "/questions.xls"};
    Click(dlg.get(), D::IDC_IMPORT_EXAMINEES);
    ExpectOnly("请选择'examinee.xls'文件", "提示");

    // The right name opens the import dialog with it.
    QString opened;
    for (int id : {D::IDC_IMPORT_QUESTIONS, D::IDC_IMPORT_EXAMINEES}) {
        desktop.chosen = {folder + (id == D::IDC_IMPORT_QUESTIONS ? "/questions.xls" : "/examinee.xls")};
        // Each import dialog is closed with Esc as soon as it opens; opened keeps the last title,
        // the examinee dialog's.
        test::WhenModalOpens([&opened](QWidget* w) {
            opened = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        Click(dlg.get(), id);
    }
    EXPECT_EQ(opened, "Quorvane — 考生导入");
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(AdminWindowTest, TemplatesOpenTheWorkingFoldersWorkbooks) {
    auto dlg = Open();
    LogIn(*dlg);
    Click(dlg.get(), D::IDC_QUESTION_TEMPLATE);
    Click(dlg.get(), D::IDC_EXAMINEE_TEMPLATE);
    // Both paths are made against the current folder, as the window resolves them.
    const QString folder = QString::fromStdString(std::filesystem::current_path().string());
    EXPECT_EQ(desktop.opened, QStringList({folder + "/questions.xls", folder + "/examinee.xls"}));
}

TEST_F(AdminWindowTest, ScoreManagementNeedsAnExaminee) {
    auto dlg = Open();
    LogIn(*dlg);
    // With no examinee the window stays open; after one is added, it ends with Scores.
    Click(dlg.get(), D::IDC_SCORES);
    ExpectOnly("数据库中没有考生！", "提示");
    EXPECT_TRUE(dlg->isVisible());
    AddExaminee("张三", "1");
    Click(dlg.get(), D::IDC_SCORES);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->NextStep(), D::Next::Scores);
}

TEST_F(AdminWindowTest, ExitEndsEvenWhileLoggedIn) {
    auto dlg = Open();
    LogIn(*dlg);
    Click(dlg.get(), D::IDC_EXIT);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->NextStep(), D::Next::Exit);
}

TEST_F(AdminWindowTest, EnterEscAndSpaceDoNothing) {
    auto dlg = Open();
    QLineEdit* user = Box(dlg.get(), D::IDC_USER);
    // The space is dropped as it is typed, so the box holds "kt2097".
    Type(dlg.get(), D::IDC_USER, "kt 2097");
    EXPECT_EQ(user->text(), "kt2097");  // no space can be typed
    Type(dlg.get(), D::IDC_PASSWORD, "628");
    // Enter and Esc go both to the password box and to the window, and neither logs in nor closes
    // it.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(Box(dlg.get(), D::IDC_PASSWORD), key);
        QTest::keyClick(dlg.get(), key);
    }
    // Space on the focused login button does not press it.
    auto* login = gui::FindControl<QPushButton>(dlg.get(), D::IDC_LOGIN);
    login->setFocus();
    QTest::keyClick(login, Qt::Key_Space);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->LoggedIn());
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(AdminWindowTest, AboutBoxFromTheContextMenu) {
    auto dlg = Open();
    const auto actions = dlg->actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), "关于 Velmora(&A)...");
    bool seen = false;
    // The About box must be the modal that opens, and it is closed through its own OK button.
    test::WhenModalOpens([&seen](QWidget* w) {
        seen = qobject_cast<CAboutDlg*>(w) != nullptr;
        Click(w, CAboutDlg::IDC_OK);
    });
    actions[0]->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(AdminWindowTest, MissingDatabaseIsShownOnceAndTheWindowStays) {
    std::filesystem::remove(kServerDb);
    auto dlg = Open();
    // The one message comes from loading the exam name while the window is built.
    ASSERT_EQ(messages.Messages().size(), 1u);  // the access layer's, at the name's loading
    messages.Clear();
    LogIn(*dlg);
    Click(dlg.get(), D::IDC_SCORES);
    Click(dlg.get(), D::IDC_ENTER_SERVICE);
    Type(dlg.get(), D::IDC_SINGLE_COUNT, "1");
    // Scores, the entry and the count check each add one message, and the window stays open.
    EXPECT_EQ(messages.Messages().size(), 3u);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(Box(dlg.get(), D::IDC_SINGLE_COUNT)->text(), "");
}

}  // namespace
}  // namespace vm

// The score window on a real server.mdb, worked through its controls.
#include <QAbstractButton>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "common/gui/Controls.h"
#include "server/scores/gui/CAchievement.h"
#include "server/scores/tests/ScoreFixture.h"

namespace vm {
namespace {

using A = CAchievement;
using scores::kName;
using scores::kNumber;
using scores::kScore;

// Extends the score fixture with a window opener, a desktop hook that records paths, and helpers
// to click controls by id and read columns.
class ScoreWindowTest : public test::ScoresTest {
protected:
    // TMPDIR is pointed at the test folder, which QDir::tempPath reads, so NewExportPath puts
    // exports there.
    void SetUp() override {
        ScoresTest::SetUp();
        // Exports land in the test's own folder.
        setenv("TMPDIR", Dir().c_str(), 1);
    }
    void TearDown() override {
        // Removed so that later tests get the system temporary folder back.
        unsetenv("TMPDIR");
        ScoresTest::TearDown();
    }

    std::unique_ptr<CAchievement> Open() {
        // The window is shown, not run with exec, so clicks run their handlers at once and the
        // object outlives accept.
        auto dlg = std::make_unique<CAchievement>(Hooks());
        dlg->show();
        return dlg;
    }

    gui::DesktopHooks Hooks() {
        gui::DesktopHooks hooks;
        // Each call is recorded and answers openSucceeds, so a test can act as a desktop without a
        // spreadsheet program.
        hooks.openFile = [this](const QString& path) {
            opened << path;
            return openSucceeds;
        };
        return hooks;
    }

    static void Click(QWidget* w, int id) {
        QTest::mouseClick(gui::FindControl<QAbstractButton>(w, id), Qt::LeftButton);
    }

    // Column `column` of every row as the list view shows it.
    static std::vector<std::string> Shown(CAchievement& dlg, int column) {
        auto* view = gui::FindControl<QTableView>(&dlg, A::IDC_LIST);
        std::vector<std::string> texts;
        // Read through the model, so the hidden columns 5 to 7 are readable too.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            texts.push_back(view->model()->index(r, column).data().toString().toStdString());
        return texts;
    }

    // Scores 85, 100, 9.5 and 100 (the last faster), and one who never handed in.
    void AddExam() {
        // Added in this order as 考生1 to 考生4, as the name checks below show. Ranked by number, 9.5
        // falls below 85, which a text comparison would not do; the two 100s are split by time
        // used, 00:25:10 first.
        AddHandedIn({{"85", "00:40:00", "2024-06-01 10:40:00"},
                     {"100", "00:31:02", "2024-06-01 10:31:02"},
                     {"9.5", "00:50:00", "2024-06-01 10:50:00"},
                     {"100", "00:25:10", "2024-06-01 10:25:10"}});
        AddExaminee({"未交卷", "9", "男", "单位9", "部门9"});
        // Score and hand-in time are set without a time used, so this examinee is still not
        // listed.
        Execute("update examinee set 得分='60', 交卷时间='x' where 座位号='9'");
    }

    QStringList opened;
    bool openSucceeds = true;
};

TEST_F(ScoreWindowTest, OpensUnrankedAndRanksByScoreThenTime) {
    AddExam();
    RememberExamName("期末考试");
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), "Quorvane — 成绩管理");
    EXPECT_EQ(gui::FindControl<QLabel>(dlg.get(), A::IDC_BANNER)->text(), "***有限公司\n期末考试");
    const std::vector<std::string> opening = {"85", "100", "9.5", "100"};
    EXPECT_EQ(Shown(*dlg, kScore), opening);  // no time used: not listed

    Click(dlg.get(), A::IDC_RANKED);
    EXPECT_EQ(Shown(*dlg, kScore), (std::vector<std::string>{"100", "100", "85", "9.5"}));
    EXPECT_EQ(Shown(*dlg, kName), (std::vector<std::string>{"考生4", "考生2", "考生1", "考生3"}));
    // Numbers follow positions, so ranking renumbers them from 1.
    EXPECT_EQ(Shown(*dlg, kNumber), (std::vector<std::string>{"1", "2", "3", "4"}));

    Click(dlg.get(), A::IDC_BY_TIME);
    EXPECT_EQ(Shown(*dlg, kScore), opening);
    EXPECT_EQ(Shown(*dlg, kNumber), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(Shown(*dlg, kName), (std::vector<std::string>{"考生1", "考生2", "考生3", "考生4"}));
}

TEST_F(ScoreWindowTest, ColumnsAsTheListShowsThem) {
    AddExam();
    auto dlg = Open();
    // With no remembered name, the banner shows its fallback second line.
    EXPECT_EQ(gui::FindControl<QLabel>(dlg.get(), A::IDC_BANNER)->text(), "***有限公司\nQuorvane");
    auto* view = gui::FindControl<QTableView>(dlg.get(), A::IDC_LIST);
    const char* titles[] = {"序号", "姓名", "座位号", "成绩", "用时", "姓别", "单位", "部门", "交卷时间"};
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(view->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        // Sex, organisation and department are filled but not shown.
        EXPECT_EQ(view->isColumnHidden(c), c >= 5 && c <= 7) << c;
    }
    // Row 1 is 考生2; its hidden sex and organisation are in the model.
    EXPECT_EQ(Shown(*dlg, 5)[1], "女");
    EXPECT_EQ(Shown(*dlg, 6)[1], "单位2");
    EXPECT_EQ(Shown(*dlg, 8)[0], "2024-06-01 10:40:00");
    // The pixel width comes from kColumnWidths.
    EXPECT_EQ(view->columnWidth(8), 180);
}

TEST_F(ScoreWindowTest, ExportWritesANewWorkbookAndOpensIt) {
    AddExam();
    RememberExamName("期末考试");
    auto dlg = Open();
    Click(dlg.get(), A::IDC_RANKED);
    Click(dlg.get(), A::IDC_EXPORT);
    // One open and no message: the export and the opening both worked.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(messages.Messages().empty());
    const std::filesystem::path file = opened[0].toStdString();
    EXPECT_EQ(file.parent_path(), Dir());
    EXPECT_EQ(file.extension(), ".xlsx");
    // Read back by an independent reader: the ranked order, title and all.
    const std::string command = std::string("'") + VELMORA_PYTHON + "' '" + READ_WORKBOOK_SCRIPT + "' '" +
                                file.string() + "' > listing.txt";
    // The reader's listing goes to listing.txt; a non-zero status means it could not read the
    // workbook.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in("listing.txt");
    const std::string listing((std::istreambuf_iterator<char>(in)), {});
    // Each line gives cell, address, type, alignment and value. B3 is the first ranked name, G6
    // the fourth ranked score and C4 the second row's sex.
    for (const char* line : {"cell\tA1\tstr\tcenter\t期末考试", "cell\tB3\tstr\t\t考生4",
                             "cell\tG6\tstr\t\t9.5", "cell\tC4\tstr\t\t女"})
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;

    // A second export is a new file; the first stays.
    Click(dlg.get(), A::IDC_EXPORT);
    ASSERT_EQ(opened.size(), 2);
    // A second name, either a later stamp or a -2 suffix within the same second.
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(ScoreWindowTest, ExportFailuresAreMessages) {
    // Nothing to export.
    AddExaminee({"张三", "1", "男", "一厂", "质检"});
    {
        auto dlg = Open();
        Click(dlg.get(), A::IDC_EXPORT);
        // The only examinee has no time used, so the list is empty.
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0].text, "成绩列表为空，无数据导出!");
        EXPECT_TRUE(opened.isEmpty());
        messages.Clear();
    }
    // Gives the examinee a time used, so the next window lists one row.
    StoreHandIn("1", {"90", "00:20:00", "2024-06-01 10:20:00"});
    // No program to open the workbook with: said so, with where it is.
    openSucceeds = false;
    {
        auto dlg = Open();
        Click(dlg.get(), A::IDC_EXPORT);
        ASSERT_EQ(messages.Messages().size(), 1u);
        // The message names the written file, which exists.
        EXPECT_NE(messages.Messages()[0].text.find(dlg->LastExport().toStdString()), std::string::npos);
        EXPECT_EQ(messages.Messages()[0].caption, "提示");
        EXPECT_TRUE(std::filesystem::exists(dlg->LastExport().toStdString()));
        messages.Clear();
    }
    // A temporary folder that cannot be written: the reason, and nothing opened.
    openSucceeds = true;
    opened.clear();
    // A plain file used as the temporary folder makes mkstemp fail, so the temporary file cannot
    // be created.
    std::ofstream("not-a-folder") << "x";
    setenv("TMPDIR", (Dir() / "not-a-folder").c_str(), 1);
    auto dlg = Open();
    Click(dlg.get(), A::IDC_EXPORT);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text.rfind("导出文件写入失败：", 0), 0u) << messages.Messages()[0].text;
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ScoreWindowTest, ClearingEmptiesTheListOnlyWhenItWorked) {
    AddExam();
    auto dlg = Open();
    // No to the confirmation: nothing is cleared and four rows remain.
    messages.QueueAnswer(MsgAnswer::No);
    Click(dlg.get(), A::IDC_CLEAR);
    EXPECT_EQ(Shown(*dlg, kScore).size(), 4u);

    // The trigger aborts every update of the table, so the clearing statement fails after Yes.
    Execute("create trigger keep before update on examinee begin select raise(abort, 'disk I/O error'); end");
    messages.QueueAnswer(MsgAnswer::Yes);
    Click(dlg.get(), A::IDC_CLEAR);
    EXPECT_EQ(Shown(*dlg, kScore).size(), 4u);
    EXPECT_EQ(messages.Messages().back().text.rfind("清空成绩失败，成绩数据没有改变。", 0), 0u);
    Execute("drop trigger keep");

    messages.Clear();
    messages.QueueAnswer(MsgAnswer::Yes);
    Click(dlg.get(), A::IDC_CLEAR);
    // Only the confirmation was shown, and the list is now empty.
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text, "确认要删除考生的成绩吗?\n\n一旦删除将无法恢复！");
    EXPECT_TRUE(Shown(*dlg, kScore).empty());
    // Reloading finds no time used left, so the ranked list is empty as well.
    Click(dlg.get(), A::IDC_RANKED);
    EXPECT_TRUE(Shown(*dlg, kScore).empty());
    messages.Clear();
    Click(dlg.get(), A::IDC_CLEAR);
    // Nothing scored remains, so the second clear stops at its notice.
    EXPECT_EQ(messages.Messages().at(0).text, "成绩数据已为空。");
}

TEST_F(ScoreWindowTest, ReturnExitAndKeys) {
    AddExam();
    auto dlg = Open();
    // Return, Enter and Escape go to the window, the list and the focused Exit button; none of
    // them closes the window.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dlg.get(), key);
        QTest::keyClick(gui::FindControl<QTableView>(dlg.get(), A::IDC_LIST), key);
        auto* exit = gui::FindControl<QAbstractButton>(dlg.get(), A::IDC_EXIT);
        exit->setFocus();
        QTest::keyClick(exit, key);
    }
    EXPECT_TRUE(dlg->isVisible());
    Click(dlg.get(), A::IDC_RETURN);
    // Clicking Return accepts: the window is hidden, with Return as the next step.
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->NextStep(), A::Next::Return);
    auto other = Open();
    Click(other.get(), A::IDC_EXIT);
    EXPECT_EQ(other->NextStep(), A::Next::Exit);
}

TEST_F(ScoreWindowTest, UnreadableDatabaseLeavesTheListAsItWas) {
    AddExam();
    auto dlg = Open();
    // The file still opens, but every examinee query now fails.
    Execute("alter table examinee rename to examinee_away");
    Click(dlg.get(), A::IDC_RANKED);
    // The list is kept, one read-failure message is shown and the window stays open.
    EXPECT_EQ(Shown(*dlg, kScore).size(), 4u);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text.rfind("读取成绩数据失败：", 0), 0u);
    EXPECT_TRUE(dlg->isVisible());
}

}  // namespace
}  // namespace vm

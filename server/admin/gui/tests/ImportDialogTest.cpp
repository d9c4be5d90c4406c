// The two import dialogs on a real server.mdb with workbooks written by an
// independent writer: the import on its worker thread with the progress bar,
// the report or the failure, and the keys that only close.
#include <QProgressBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "common/db/Tables.h"
#include "server/admin/gui/CImportDlg.h"
#include "server/admin/gui/tests/AdminWindowFixture.h"
#include "server/admin/tests/WorkbookWriter.h"

namespace vm {
namespace {

using test::XRow;

// Heading row of the question sheet, in the column order each generated data row follows; the
// failure test appends one more heading, "备注", to it to get a sheet the import refuses.
const XRow kQuestionHeader{"题型", "题干", "答案", "A", "B", "C", "D", "分值"};

class ImportDialogTest : public test::BankFixture {
protected:
    // Writes a question workbook with the given heading and `rows` single-choice rows, each with
    // its own stem ("题0", "题1", …) and 2 points. It returns the path as a QString for the dialog
    // constructor. The same file name under Dir() is rewritten on each call.
    QString QuestionWorkbook(int rows, const XRow& header = kQuestionHeader) {
        std::vector<XRow> sheet{header};
        for (int i = 0; i < rows; ++i) sheet.push_back({"单选题", "题" + std::to_string(i), "A", "甲", "乙", "丙", "丁", 2});
        const auto path = Dir() / "questions.xls";
        test::WriteSheet1(path, sheet);
        return QString::fromStdString(path.string());
    }

    // Runs the event loop until the dialog hides, for at most 120000 ms, so the worker-thread
    // import can end. It returns false on timeout, and every caller turns that into a fatal
    // assertion.
    static bool WaitUntilClosed(QDialog& dlg) {
        return QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 120000);
    }
};

TEST_F(ImportDialogTest, ImportRunsBesideTheWindowWithProgressAndReport) {
    // 400 rows, so the bar can be seen at values strictly between 0 and 400 before it ends.
    CImportExam dlg(QuestionWorkbook(400));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Quorvane — 题目导入");
    auto* bar = gui::FindControl<QProgressBar>(&dlg, CImportDialog::IDC_PROGRESS);
    ASSERT_NE(bar, nullptr);
    // The bar stays hidden until an import starts.
    EXPECT_FALSE(bar->isVisible());
    // The spy is made before the click, so it records every valueChanged the import emits.
    QSignalSpy values(bar, &QProgressBar::valueChanged);

    test::Click(&dlg, CImportExam::IDC_OK);
    // Right after the click the import is running and OK is disabled; the close attempts below
    // happen while the worker is still busy.
    EXPECT_TRUE(dlg.Importing());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(gui::FindControl(&dlg, CImportExam::IDC_OK)->isEnabled());
    // Nothing closes the dialog half-way.
    dlg.reject();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());

    // On success the dialog closes itself with Accepted.
    ASSERT_TRUE(WaitUntilClosed(dlg));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Exactly one message box is shown: the report with rows imported and duplicates deleted.
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "导入数据400条，已删除0条重复数据！");
    EXPECT_EQ(shown[0].caption, "提示");
    EXPECT_EQ(CountRows(kTableQuestion), 400);

    // The bar moved through the rows and ended full.
    ASSERT_FALSE(values.isEmpty());
    bool between = false;
    // Records whether any emitted value lies strictly inside 0..400, so a single jump from 0 to
    // the end would fail.
    for (const auto& v : values) between |= v.at(0).toInt() > 0 && v.at(0).toInt() < 400;
    EXPECT_TRUE(between);
    // The last value equals the row count, and the maximum was set to that count.
    EXPECT_EQ(values.last().at(0).toInt(), 400);
    EXPECT_EQ(bar->maximum(), 400);
}

TEST_F(ImportDialogTest, FailureShowsItsMessageAndWritesNothing) {
    XRow extraHeader = kQuestionHeader;
    extraHeader.push_back("备注");
    struct Case {
        const char* name;
        XRow header;
        const char* trigger;  // makes the row writes fail, or nullptr
        const char* text;     // the message starts so
    } cases[] = {
        {"wrong heading", extraHeader, nullptr, "Excel考题表没有按照模板要求输入，导入失败！"},
        {"row writes fail", kQuestionHeader,
         "create trigger refuse after insert on question when new.题干='题2' "
         "begin select raise(abort, 'disk I/O error'); end",
         "写入server.mdb失败（"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trigger fires after the insert of the third row (stem "题2", since stems start at
        // "题0"), once "题0" and "题1" are already written.
        if (c.trigger) Execute(c.trigger);
        CImportExam dlg(QuestionWorkbook(3, c.header));
        dlg.show();
        test::Click(&dlg, CImportExam::IDC_OK);
        ASSERT_TRUE(WaitUntilClosed(dlg));
        const auto shown = messages.Messages();
        ASSERT_EQ(shown.size(), 1u);  // no success report
        // rfind(prefix, 0) == 0 holds only when the text starts with the prefix; the write-failure
        // text goes on after "（".
        EXPECT_EQ(shown[0].text.rfind(c.text, 0), 0u) << shown[0].text;
        EXPECT_EQ(shown[0].caption, "Yirn提示");
        EXPECT_EQ(CountRows(kTableQuestion), 0);  // not even the rows before the failing one
        // Clears the recorder so the next case again sees exactly one message.
        messages.Clear();
    }
}

TEST_F(ImportDialogTest, EnterAndEscCloseWithoutImporting) {
    const QString path = QuestionWorkbook(3);
    // Return, keypad Enter and Escape are each tried on a fresh dialog.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        CImportExam dlg(path);
        dlg.show();
        // Even with the focus on "确定".
        auto* ok = gui::FindControl<QPushButton>(&dlg, CImportExam::IDC_OK);
        ok->setFocus();
        // The key goes to the focused OK button itself, yet the dialog must reject rather than
        // start the import.
        QTest::keyClick(ok, key);
        EXPECT_FALSE(dlg.isVisible()) << key;
        EXPECT_FALSE(dlg.Importing());
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    CImportExam dlg(path);
    dlg.show();
    // The exit button closes without importing as well.
    test::Click(&dlg, CImportExam::IDC_EXIT);
    EXPECT_FALSE(dlg.isVisible());
    // None of the four dialogs wrote a row or showed a message.
    EXPECT_EQ(CountRows(kTableQuestion), 0);
    EXPECT_TRUE(messages.Messages().empty());
}

TEST_F(ImportDialogTest, ExamineesImportWithTheirReport) {
    const auto path = Dir() / "examinee.xls";
    // The two 张三 rows differ only in seat number; 王五 has an empty 姓别 cell.
    test::WriteSheet1(path, {{"姓名", "姓别", "单位", "部门", "座位号"},
                             {"张三", "男", "一厂", "质检", 1},
                             {"张三", "男", "一厂", "质检", 2},
                             {"李四", "女", "一厂", "质检", 3},
                             {"王五", nullptr, "一厂", "质检", 4}});
    CImportExaminee dlg(QString::fromStdString(path.string()));
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Quorvane — 考生导入");
    test::Click(&dlg, CImportExaminee::IDC_OK);
    ASSERT_TRUE(WaitUntilClosed(dlg));
    const auto shown = messages.Messages();
    ASSERT_EQ(shown.size(), 1u);
    // 3 rows are counted and 1 duplicate (the second 张三) is deleted, leaving 2. The incomplete 王五
    // row is skipped without being counted.
    EXPECT_EQ(shown[0].text, "导入数据3条，已删除1条重复数据！");
    EXPECT_EQ(CountRows(kTableExaminee), 2);
}

}  // namespace
}  // namespace vm

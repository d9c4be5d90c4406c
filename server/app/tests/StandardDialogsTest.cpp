// The standard dialogs: Qt's Chinese texts and the workbook chooser's filters.
#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/gui/DesktopHooks.h"
#include "server/app/QtTexts.h"

namespace vm {
namespace {

// Requires the translation to be installed; the non-native option makes Qt build its own chooser,
// whose button box carries the translated Open and Cancel texts.
TEST(StandardDialogsTest, FileChooserSpeaksChinese) {
    ASSERT_TRUE(gui::InstallQtChineseTexts()) << "qt6-translations-l10n is not installed";
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const QString open = buttons->button(QDialogButtonBox::Open)->text();
    const QString cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    EXPECT_TRUE(open.contains(QStringLiteral("打开"))) << open.toStdString();
    EXPECT_TRUE(cancel.contains(QStringLiteral("取消"))) << cancel.toStdString();
}

}  // namespace
}  // namespace vm

namespace vm {
namespace {

// The chooser's patterns, "所有文件(*)" -> {"*"}.
QStringList Patterns(const QString& filter) {
    // Takes the text between the first "(" and the last ")"; without parentheses both indices are
    // -1 and the whole filter is split.
    const int open = filter.indexOf('('), close = filter.lastIndexOf(')');
    return filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
}

TEST(StandardDialogsTest, WorkbookChooserListsEveryFileFirst) {
    QTemporaryDir folder;
    // Each QFile is opened for writing and closed by its destructor, leaving three empty files,
    // one of them with no dot in its name.
    for (const char* name : {"questions.xls", "questions", "notes.txt"}) QFile(folder.filePath(name)).open(QIODevice::WriteOnly);
    auto chooser = gui::BuildWorkbookChooser(nullptr);
    EXPECT_EQ(chooser->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(chooser->acceptMode(), QFileDialog::AcceptOpen);
    const QStringList filters = chooser->nameFilters();
    ASSERT_EQ(filters.size(), 2);
    // The first filter is the one selected when the chooser opens.
    EXPECT_EQ(chooser->selectedNameFilter(), filters[0]);
    const QDir dir(folder.path());
    // All files, names without a dot too; then the Excel workbooks only.
    EXPECT_EQ(dir.entryList(Patterns(filters[0]), QDir::Files, QDir::Name),
              QStringList({"notes.txt", "questions", "questions.xls"}));
    // Only questions.xls matches the Excel filter; entries come sorted by name.
    EXPECT_EQ(dir.entryList(Patterns(filters[1]), QDir::Files, QDir::Name), QStringList({"questions.xls"}));
}

}  // namespace
}  // namespace vm

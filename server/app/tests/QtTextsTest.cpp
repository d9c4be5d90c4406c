// The standard dialogs' own texts come out in Chinese once the translation is installed.
#include <QCoreApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QDialogButtonBox>

#include <gtest/gtest.h>

#include "server/app/QtTexts.h"

namespace vm {
namespace {

TEST(QtTextsTest, FileChooserSpeaksChinese) {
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

/*
 * Builds the hooks used outside tests: one runs the open dialog modally and returns the first
 * chosen path or an empty text, the other hands a local path to the desktop as a file URL.
 */
#include "common/gui/DesktopHooks.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace vm::gui {

std::unique_ptr<QFileDialog> BuildWorkbookChooser(QWidget* owner) {
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::ReadOnly, false);
    // Qt's own dialog, which speaks Chinese through Qt's translations.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    // "*" rather than "*.*", so that names without a dot show as well.
    dialog->setNameFilters({QStringLiteral("所有文件(*)"), QStringLiteral("Excel(*.xls)")});
    dialog->selectNameFilter(QStringLiteral("所有文件(*)"));
    return dialog;
}

DesktopHooks RealDesktop() {
    DesktopHooks hooks;
    hooks.chooseWorkbook = [](QWidget* owner) {
        auto dialog = BuildWorkbookChooser(owner);
        // A cancel, a closed dialog or an accept with no file all give the empty text that callers
        // read as a cancel.
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
        return dialog->selectedFiles().constFirst();
    };
    // fromLocalFile makes the file URL, so callers pass a plain path even when it holds blanks or
    // Chinese characters.
    hooks.openFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    return hooks;
}

}  // namespace vm::gui

// The two things a window asks of the desktop: a file chosen by the person in
// the file-open dialog, and a file opened in the desktop's program for it.
// Windows take them as values, so tests give their own and never open a real
// dialog or program.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

class QFileDialog;

namespace vm::gui {

struct DesktopHooks {
    // Shows the file-open dialog over `owner`; the chosen file's full path,
    // or an empty text when the person cancelled.
    std::function<QString(QWidget* owner)> chooseWorkbook;
    // Opens the file in the desktop's program for it; false when no program
    // could be started for it.
    std::function<bool(const QString& path)> openFile;
};

// The real desktop: Qt's file-open dialog with the filters "所有文件(*)" (the
// first, chosen) and "Excel(*.xls)", the file must exist, no read-only box;
// QDesktopServices::openUrl for opening.
DesktopHooks RealDesktop();

// The file-open dialog of RealDesktop, not shown.
std::unique_ptr<QFileDialog> BuildWorkbookChooser(QWidget* owner);

}  // namespace vm::gui

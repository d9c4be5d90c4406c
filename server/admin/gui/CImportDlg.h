// The two import dialogs (104 questions, 105 examinees): the notes on the
// workbook, "确定" to import and "退出" to close. The import runs on a worker
// thread with a progress bar below the buttons, so the window keeps painting;
// when it ends, its report or failure message is shown and the dialog closes.
//
// Neither Enter nor any default button starts the import; Enter and Esc close
// the dialog while no import runs, and nothing closes it while one runs.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <QDialog>
#include <QString>

#include "server/admin/Imports.h"

class QProgressBar;
class QPushButton;

namespace vm {

class CImportDialog : public QDialog {
    Q_OBJECT
public:
    // Progress bar (not in the dialog tables; an id of its own).
    enum : int { IDC_PROGRESS = 1100 };

    ~CImportDialog() override;

    // "确定": starts the import of the workbook.
    void OnImport();
    bool Importing() const { return worker_.joinable(); }

    void reject() override;

protected:
    struct Layout {
        const char* caption;
        int width, height;  // dialog units
        const char* line1;
        int line1Width;
        const char* line4;
        const char* question;
        int okId, exitId;
        int buttonsY;
        int okX, exitX;
    };
    using ImportFunction = ImportOutcome (*)(const std::filesystem::path&, const ImportProgress&);

    CImportDialog(const Layout& layout, ImportFunction import, QString workbookPath, QWidget* parent);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnProgress(std::size_t done, std::size_t total);
    void OnFinished(const ImportOutcome& outcome);

    ImportFunction import_;
    QString workbookPath_;
    QPushButton* ok_;
    QPushButton* exit_;
    QProgressBar* progress_;
    std::thread worker_;
};

class CImportExam : public CImportDialog {
    Q_OBJECT
public:
    enum : int { IDD = 104, IDC_OK = 1020, IDC_EXIT = 1023 };
    explicit CImportExam(QString workbookPath, QWidget* parent = nullptr);
};

class CImportExaminee : public CImportDialog {
    Q_OBJECT
public:
    enum : int { IDD = 105, IDC_OK = 1025, IDC_EXIT = 1027 };
    explicit CImportExaminee(QString workbookPath, QWidget* parent = nullptr);
};

}  // namespace vm

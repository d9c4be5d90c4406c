/*
 * Confirmation dialog that runs an import on a worker thread and reports its outcome. OnImport
 * disables both buttons, shows a busy bar and starts worker_, which calls the import function with
 * a progress callback. Progress and the final outcome are posted back to the dialog's thread as
 * queued calls; there OnProgress moves the bar and OnFinished joins the worker, shows the message
 * and accepts. While Importing() is true, reject and close do nothing. CImportExam and
 * CImportExaminee only supply the texts, the positions and the import function.
 */
#include "server/admin/gui/CImportDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"

namespace vm {

CImportDialog::CImportDialog(const Layout& layout, ImportFunction import, QString workbookPath,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      import_(import),
      workbookPath_(std::move(workbookPath)) {
    const QFont font = gui::PointFont(gui::kSongFace, 11);
    setFont(font);
    const gui::DialogUnits du(font);
    setFixedSize(du.Size(layout.width, layout.height));
    setWindowTitle(QString::fromUtf8(layout.caption));

    // Positions and sizes are in dialog units; the second, fourth and fifth lines come from the
    // layout.
    const struct {
        const char* text;
        int x, y, w, h;
    } lines[] = {
        {"注意：", 14, 15, 27, 11},
        {layout.line1, 27, 30, layout.line1Width, 11},
        {"并且Excel表不能存在空行。", 14, 45, 97, 11},
        {layout.line4, 27, 60, 157, 11},
        {layout.question, 61, 75, 70, 11},
    };
    for (const auto& l : lines) {
        auto* label = new QLabel(QString::fromUtf8(l.text), this);
        label->setGeometry(du.Rect(l.x, l.y, l.w, l.h));
    }
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    gui::SetControlId(ok_, layout.okId);
    ok_->setGeometry(du.Rect(layout.okX, layout.buttonsY, 36, 18));
    exit_ = new QPushButton(QStringLiteral("退出"), this);
    gui::SetControlId(exit_, layout.exitId);
    exit_->setGeometry(du.Rect(layout.exitX, layout.buttonsY, 36, 18));
    // Neither button is a default, so Enter presses neither; keyPressEvent turns Enter into
    // reject.
    for (QPushButton* b : {ok_, exit_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(ok_, &QPushButton::clicked, this, &CImportDialog::OnImport);
    connect(exit_, &QPushButton::clicked, this, &CImportDialog::reject);

    progress_ = new QProgressBar(this);
    gui::SetControlId(progress_, IDC_PROGRESS);
    progress_->setGeometry(du.Rect(14, layout.buttonsY + 24, layout.width - 28, 9));
    progress_->setTextVisible(true);
    progress_->hide();
}

CImportDialog::~CImportDialog() {
    if (worker_.joinable()) worker_.join();
}

void CImportDialog::OnImport() {
    if (Importing()) return;
    ok_->setEnabled(false);
    exit_->setEnabled(false);
    // A range of 0 to 0 shows a busy indicator until the first progress report sets a real range.
    progress_->setRange(0, 0);  // busy while the workbook is read
    progress_->show();
    const std::filesystem::path path = workbookPath_.toStdString();
    // The path and a copy of import_ are captured by value; the dialog itself is reached through
    // this.
    worker_ = std::thread([this, path, import = import_] {
        int lastPercent = -1;
        ImportOutcome outcome = import(path, [this, &lastPercent](std::size_t done, std::size_t total) {
            // 250 of 1000 rows gives 25; a repeated percent is dropped except for the last call
            // (done == total), so about 101 updates are posted at most, and a total of 0 reads as
            // 100.
            const int percent = total ? static_cast<int>(done * 100 / total) : 100;
            if (percent == lastPercent && done != total) return;
            lastPercent = percent;
            // Queued onto the dialog's thread, because only that thread may touch its widgets.
            QMetaObject::invokeMethod(this, [this, done, total] { OnProgress(done, total); },
                                      Qt::QueuedConnection);
        });
        // The worker's last step, so the thread ends right after posting this; the outcome is
        // captured by copy.
        QMetaObject::invokeMethod(this, [this, outcome] { OnFinished(outcome); }, Qt::QueuedConnection);
    });
}

void CImportDialog::OnProgress(std::size_t done, std::size_t total) {
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(static_cast<int>(done));
}

void CImportDialog::OnFinished(const ImportOutcome& outcome) {
    // The worker has already posted this as its last action, so the join waits only for it to
    // return.
    if (worker_.joinable()) worker_.join();
    ShowImportOutcome(outcome);
    // Accepts only after the message is shown.
    accept();
}

void CImportDialog::reject() {
    if (Importing()) return;  // an import is never cut off half-way
    QDialog::reject();
}

void CImportDialog::keyPressEvent(QKeyEvent* event) {
    // Enter closes like Esc; it never starts the import.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CImportDialog::closeEvent(QCloseEvent* event) {
    // While an import runs the window cannot be closed, so the dialog outlives the worker that
    // uses this.
    if (Importing()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Imports questions through ImportQuestions; the texts name questions.xls.
CImportExam::CImportExam(QString workbookPath, QWidget* parent)
    : CImportDialog({"Quorvane — 题目导入", 193, 138, "1、questions.xls必须要有按模板要求填写，", 154,
                     "2、题库数量大时，可能需要几分钟，请稍等。", "确定要导入题库吗？", IDC_OK, IDC_EXIT, 97, 43,
                     107},
                    &ImportQuestions, std::move(workbookPath), parent) {}

// Imports examinees through ImportExaminees; the texts name examinee.xls.
CImportExaminee::CImportExaminee(QString workbookPath, QWidget* parent)
    : CImportDialog({"Quorvane — 考生导入", 194, 140, "1、examinee.xls必须要有按模板要求填写，", 150,
                     "2、考生数量大时，可能需要几分钟，请稍等。", "确定要导入考生吗？", IDC_OK, IDC_EXIT, 99, 44,
                     108},
                    &ImportExaminees, std::move(workbookPath), parent) {}

}  // namespace vm

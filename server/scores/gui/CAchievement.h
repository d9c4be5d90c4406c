// The score window (dialog 107): the results of the examinees who handed in,
// in the table's order or ranked, with export, clearing, return to the
// administration window and exit. Like the administration window it ends with
// what comes next and leaves opening it to the program's window loop.
#pragma once

#include <QDialog>
#include <QDateTime>
#include <QString>

#include "common/gui/DesktopHooks.h"
#include "server/scores/gui/ScoreModel.h"

class QTableView;

namespace vm {

class CAchievement : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 107,
        IDC_LIST = 1019,
        IDC_BANNER = 1021,
        IDC_RANKED = 1018,
        IDC_BY_TIME = 1041,
        IDC_CLEAR = 1022,
        IDC_EXPORT = 1031,
        IDC_RETURN = 1024,
        IDC_EXIT = 1026,
    };

    enum class Next {
        Closed,  // the title-bar close button: the program ends
        Return,  // "返回": a new, logged-out administration window follows
        Exit,    // "退出": the program ends
    };

    explicit CAchievement(gui::DesktopHooks desktop, QWidget* parent = nullptr);

    Next NextStep() const { return next_; }
    const scores::ScoreModel& Model() const { return model_; }
    const QString& ExamName() const { return examName_; }
    // Where the last export was written (empty before the first).
    const QString& LastExport() const { return lastExport_; }

    void OnRanked();
    void OnByTime();
    void OnClear();
    void OnExport();

private:
    void Fill(scores::ScoreOrder order);
    void EndWith(Next next);

    gui::DesktopHooks desktop_;
    scores::ScoreModel model_;
    QTableView* list_;
    QString examName_;
    QString lastExport_;
    Next next_ = Next::Closed;
};

// A new file name in `folder` for an export made at `stamp`
// ("成绩-yyyyMMdd-hhmmss.xlsx", with "-2", "-3", ... when that name is taken).
QString NewExportPath(const QString& folder, const QDateTime& stamp);

}  // namespace vm

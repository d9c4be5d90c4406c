/*
 * Builds the score window and routes its buttons to the score functions. The constructor lays
 * every control out in dialog units of the 12-point font, shows the list through the ScoreModel
 * member and loads the unranked list and the exam name once. The ranking buttons reload the model
 * through Fill. Clearing empties the list only after a confirmed erase. Export writes a new
 * workbook under the temporary folder and hands it to the desktop hook. Return and Exit store the
 * next step and accept, and the caller reads it with NextStep.
 */
#include "server/scores/gui/CAchievement.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "common/gui/BannerLabel.h"
#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"
#include "common/gui/KeyFilter.h"
#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/res/ServerArt.h"
#include "server/scores/ScoreClearing.h"
#include "server/scores/ScoreExport.h"
#include "server/scores/ScoreMessages.h"

namespace vm {

CAchievement::CAchievement(gui::DesktopHooks desktop, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      desktop_(std::move(desktop)),
      model_(this) {
    const QFont font = gui::PointFont(gui::kSongFace, 12);
    setFont(font);
    // DialogUnits is built from the font just set, so every size and rectangle below scales with
    // it.
    const gui::DialogUnits du(font);
    setFixedSize(du.Size(477, 353));
    setWindowTitle(QStringLiteral("Quorvane — 成绩管理"));
    setWindowIcon(gui::ServerIcon());

    list_ = new QTableView(this);
    gui::SetControlId(list_, IDC_LIST);
    list_->setGeometry(du.Rect(14, 54, 345, 285));
    list_->setModel(&model_);
    list_->setShowGrid(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list_->horizontalHeader()->setHighlightSections(false);
    for (std::size_t c = 0; c < scores::kColumnCount; ++c) {
        const int width = scores::kColumnWidths[c];
        // Width 0: the column is not shown but keeps its values (the export reads them).
        if (width == 0)
            list_->setColumnHidden(static_cast<int>(c), true);
        else
            list_->setColumnWidth(static_cast<int>(c), width);
    }

    auto* banner = new gui::BannerLabel(36, 600, this);
    gui::SetControlId(banner, IDC_BANNER);
    banner->setAlignment(Qt::AlignCenter);
    banner->setGeometry(du.Rect(75, 8, 320, 40));

    auto* label = new QLabel(QStringLiteral("成绩显示："), this);
    label->setGeometry(du.Rect(374, 64, 41, 9));

    // Return and Exit get no handler here; they are connected below to lambdas that pass their
    // Next value.
    const struct {
        int id;
        const char* text;
        int x, y, w, h;
        void (CAchievement::*handler)();
    } buttons[] = {
        {IDC_RANKED, "按排名", 375, 81, 32, 18, &CAchievement::OnRanked},
        {IDC_BY_TIME, "按时间", 417, 81, 32, 18, &CAchievement::OnByTime},
        {IDC_CLEAR, "清空成绩", 388, 129, 42, 18, &CAchievement::OnClear},
        {IDC_EXPORT, "导出", 388, 164, 42, 18, &CAchievement::OnExport},
        {IDC_RETURN, "返回", 388, 254, 42, 18, nullptr},
        {IDC_EXIT, "退出", 388, 301, 42, 18, nullptr},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        gui::SetControlId(button, b.id);
        button->setGeometry(du.Rect(b.x, b.y, b.w, b.h));
        // In a QDialog an auto-default button becomes the default when focused, and Return would
        // press it; with this off, keys press no button.
        button->setAutoDefault(false);
        if (b.handler) connect(button, &QPushButton::clicked, this, b.handler);
    }
    connect(gui::FindControl<QPushButton>(this, IDC_RETURN), &QPushButton::clicked, this,
            [this] { EndWith(Next::Return); });
    connect(gui::FindControl<QPushButton>(this, IDC_EXIT), &QPushButton::clicked, this,
            [this] { EndWith(Next::Exit); });
    gui::KeyFilter::Install(this, gui::KeyFilter::Space::Pass);

    // Unranked at opening, with the remembered exam name in the banner.
    if (auto data = scores::LoadScoreWindowData()) {
        model_.SetList(std::move(data->list));
        examName_ = QString::fromStdString(data->examName);
    }
    // An empty name still goes to the banner, and the tests show it then displaying its fallback
    // second line.
    banner->SetExamName(examName_);
}

void CAchievement::Fill(scores::ScoreOrder order) {
    // A list that cannot be read leaves the one shown as it is (the reason
    // has been shown).
    if (auto list = scores::LoadScoreList(order)) model_.SetList(std::move(*list));
}

void CAchievement::OnRanked() { Fill(scores::ScoreOrder::Ranked); }
void CAchievement::OnByTime() { Fill(scores::ScoreOrder::Table); }

void CAchievement::OnClear() {
    // Declined, NothingToClear and Failed all leave the stored results, so the list stays as
    // shown.
    if (scores::ClearScores() == scores::ClearResult::Cleared) model_.Clear();
}

void CAchievement::OnExport() {
    // This is the same message ExportScores gives for an empty list, shown here before any file
    // name is chosen.
    if (model_.List().empty()) {
        ShowMessage(scores::msg::kExportEmpty, kCaptionNotice);
        return;
    }
    // QDir::tempPath follows TMPDIR on Unix-like systems, which the tests use to redirect exports.
    const QString path = NewExportPath(QDir::tempPath(), QDateTime::currentDateTime());
    if (scores::ExportScores(model_.List(), examName_.toStdString(), path.toStdString()) !=
        scores::ExportResult::Written)
        return;  // the reason has been shown
    // Remembered once written, even if no program opens it, so LastExport and the message below
    // name the file.
    lastExport_ = path;
    // An unset hook and a hook that reports failure both end in the message with the path.
    if (!desktop_.openFile || !desktop_.openFile(path)) {
        ShowMessage("没有能打开导出文件的电子表格程序。成绩已导出到：\n" + path.toStdString(),
                    kCaptionNotice);
    }
}

void CAchievement::EndWith(Next next) {
    next_ = next;
    // accept hides the window and ends exec; the title-bar close path never passes here, so next_
    // stays Closed.
    accept();
}

QString NewExportPath(const QString& folder, const QDateTime& stamp) {
    const QString base = QStringLiteral("成绩-") + stamp.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QDir dir(folder);
    QString path = dir.filePath(base + QStringLiteral(".xlsx"));
    // If 成绩-<stamp>.xlsx exists, -2 is tried, then -3, until a name is free.
    for (int k = 2; QFileInfo::exists(path); ++k) {
        path = dir.filePath(base + QStringLiteral("-%1.xlsx").arg(k));
    }
    return path;
}

}  // namespace vm

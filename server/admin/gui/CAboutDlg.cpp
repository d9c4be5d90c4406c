/*
 * Builds the fixed-size About dialog, with every control placed in dialog units derived from a
 * 9-point Song font, so the layout scales with that font. Its one button closes the dialog through
 * accept.
 */
#include "server/admin/gui/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "common/gui/Controls.h"
#include "common/gui/DialogUnits.h"
#include "common/gui/Fonts.h"
#include "server/res/ServerArt.h"

namespace vm {

// Only the title bar, system menu and close button are requested, so the window has no minimize or
// maximize button.
CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    const QFont font = gui::PointFont(gui::kSongFace, 9);
    setFont(font);
    const gui::DialogUnits du(font);
    setFixedSize(du.Size(170, 62));
    setWindowTitle(QStringLiteral("关于 Velmora"));

    auto* icon = new QLabel(this);
    // The icon is drawn at 32 × 32 pixels.
    icon->setPixmap(gui::ServerIcon().pixmap(32, 32));
    icon->setGeometry(du.Rect(14, 14, 21, 20));
    auto* name = new QLabel(QStringLiteral("Velmora，1.0 版"), this);
    name->setGeometry(du.Rect(42, 14, 114, 8));
    auto* rights = new QLabel(QStringLiteral("考试系统 · 综合管理"), this);
    rights->setGeometry(du.Rect(42, 26, 114, 8));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    // Gives the button its dialog id IDC_OK.
    gui::SetControlId(ok, IDC_OK);
    ok->setGeometry(du.Rect(113, 41, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace vm

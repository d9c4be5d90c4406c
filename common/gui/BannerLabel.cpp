/*
 * Builds the banner label: a Kai font from the window's pixel height and weight, centred at the
 * top without wrapping, in blue, with the two-line text that SetExamName later replaces.
 */
#include "common/gui/BannerLabel.h"

#include "common/gui/Fonts.h"

namespace vm::gui {

QString BannerText(const QString& examName) {
    return QStringLiteral("***有限公司\n") + (examName.isEmpty() ? QStringLiteral("Quorvane") : examName);
}

BannerLabel::BannerLabel(int fontHeight, int weight, QWidget* parent) : QLabel(parent) {
    setFont(PixelFont(kKaiFace, fontHeight, weight));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWordWrap(false);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(p);
    // The empty name puts the default second line in place until an exam is named.
    setText(BannerText({}));
}

void BannerLabel::SetExamName(const QString& examName) { setText(BannerText(examName)); }

}  // namespace vm::gui

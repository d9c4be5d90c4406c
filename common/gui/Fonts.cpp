/*
 * Maps the Song and Kai face names onto installed CJK families through Qt's substitution table,
 * registered once per process before any font is made, and builds fonts either by point size or by
 * the windows' signed pixel-height rule.
 */
#include "common/gui/Fonts.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace vm::gui {

void InstallFontSubstitutions() {
    static std::once_flag once;
    // call_once keeps repeated or concurrent calls from adding the lists twice; each font maker
    // calls this first, so no caller has to.
    std::call_once(once, [] {
        const QStringList song = {QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"),
                                  QStringLiteral("WenQuanYi Zen Hei")};
        const QStringList kai = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW"),
                                 QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")};
        // The Chinese names and the Latin names the same faces go by.
        QFont::insertSubstitutions(kSongFace, song);
        QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
        QFont::insertSubstitutions(kKaiFace, kai);
        QFont::insertSubstitutions(QStringLiteral("KaiTi"), kai);
    });
}

QFont PointFont(const QString& face, int pointSize) {
    InstallFontSubstitutions();
    QFont font(face);
    font.setPointSize(pointSize);
    return font;
}

QFont PixelFont(const QString& face, int height, int weight) {
    InstallFontSubstitutions();
    QFont font(face);
    // A weight of 0 or below keeps the face's default weight; a positive one is clamped into Qt's
    // 1..1000, so 600 stays 600.
    if (weight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // Cell height: scale the character size so that ascent + descent
        // comes out at the requested number of pixels.
        font.setPixelSize(height);
        const int cell = QFontMetrics(font).height();
        // Second pass: a cell of 40 pixels for a requested 36 sets the pixel size to 36*36/40 =
        // 32.4, rounded to 32, never below 1. Height 0 skips both branches and keeps the default
        // size.
        if (cell > 0 && cell != height) {
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(double(height) * height / cell))));
        }
    }
    return font;
}

}  // namespace vm::gui

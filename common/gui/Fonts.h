// The two type faces the windows are designed in, "宋体" (Song) and "楷体" (Kai),
// mapped onto the CJK fonts installed on the machine. The names stay in the
// window code; Qt substitutes the installed Song and Kai fonts for them.
#pragma once

#include <QFont>
#include <QString>

namespace vm::gui {

inline const QString kSongFace = QStringLiteral("宋体");
inline const QString kKaiFace = QStringLiteral("楷体");

// Registers the substitutions (once per process; later calls do nothing).
void InstallFontSubstitutions();

// A font of the given face and point size (dialog fonts: "宋体" 10, 11, 12 point).
QFont PointFont(const QString& face, int pointSize);

// A font made the way the windows make theirs from a height in pixels and a
// weight (100..900): a negative height is the character height, a positive one
// the cell height (character plus internal leading), 0 the default size.
QFont PixelFont(const QString& face, int height, int weight);

}  // namespace vm::gui

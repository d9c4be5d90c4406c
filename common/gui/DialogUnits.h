// Window geometry from dialog units. A dialog unit is a quarter of the dialog
// font's average character width horizontally and an eighth of its character
// height vertically, so a window laid out in dialog units keeps its
// proportions with any font and screen.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace vm::gui {

class DialogUnits {
public:
    explicit DialogUnits(const QFont& dialogFont);
    // Base units in pixels: the average width of the letters A-Z and a-z
    // (rounded the way the desktop platform rounds it) and the font's height.
    DialogUnits(int averageCharWidth, int charHeight);

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int width, int height) const;
    QRect Rect(int x, int y, int width, int height) const;

    int AverageCharWidth() const { return baseX_; }
    int CharHeight() const { return baseY_; }

private:
    int baseX_;
    int baseY_;
};

}  // namespace vm::gui

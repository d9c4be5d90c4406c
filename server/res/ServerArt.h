// The pictures of the administrator's program, drawn for it as SVG and
// compiled in: the window icon (icon 128) and the 120 x 120 logo (bitmap 129).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace vm::gui {

// Icon 128, rendered at the usual icon sizes.
QIcon ServerIcon();
// Bitmap 129: the logo, 120 x 120 pixels.
QPixmap ServerLogo();

}  // namespace vm::gui

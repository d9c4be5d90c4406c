// The 120 × 120 picture of the exam service window until the program's own
// logo is handed to it (CServerDlg::SetLogo): painted here, so the window
// needs no image file and no image plugin.
#pragma once

#include <QPixmap>

namespace vm::gui {

inline constexpr int kLogoSize = 120;

// A blue disc with a white answer sheet and a tick: the exam service.
QPixmap PaintedServiceLogo();

}  // namespace vm::gui

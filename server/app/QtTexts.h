// Qt's own Chinese texts (Debian's qt6-translations-l10n, qtbase_zh_CN), so
// that the standard dialogs (file chooser, their buttons) speak Chinese.
#pragma once

namespace vm::gui {

// Installs the translation for the rest of the program; false when it is not
// installed on the machine (the dialogs then stay in English).
bool InstallQtChineseTexts();

}  // namespace vm::gui

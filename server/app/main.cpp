// Velmora, the administrator's program: one running copy per machine, message
// boxes for every message, the Song and Kai faces, Qt's own Chinese texts for
// the standard dialogs, and then the window loop.
#include <QApplication>

#include "common/gui/DesktopHooks.h"
#include "common/gui/Fonts.h"
#include "common/gui/QtMessageSink.h"
#include "common/gui/ServicePort.h"
#include "common/gui/SingleInstance.h"
#include "common/settings/Settings.h"
#include "common/ui/Messages.h"
#include "server/app/QtTexts.h"
#include "server/app/WindowFlow.h"
#include "server/res/ServerArt.h"
#include "server/service/gui/CServerDlg.h"

int main(int argc, char** argv) {
    // A second copy ends here, silently.
    vm::gui::EnsureSingleInstance(QStringLiteral("Velmora"));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    vm::SetProgramName("Velmora");
    vm::gui::QtMessageSink sink;
    vm::SetMessageSink(&sink);
    vm::gui::InstallFontSubstitutions();
    QApplication::setWindowIcon(vm::gui::ServerIcon());

    vm::gui::InstallQtChineseTexts();

    vm::LoadSettings();
    // The exam service window is the last one: when it has closed, the program
    // ends. Its port is 5561 unless VELMORA_PORT names another (tests).
    vm::RunWindowFlow(vm::gui::RealDesktop(), [](const vm::ExamSettings& s) {
        vm::CServerDlg::RunModal(s, vm::gui::ServicePortFromEnvironment());
    });
    vm::SetMessageSink(nullptr);
    return 0;
}

// The examinee's program Client: one running copy per machine, the login
// window and the exam window (client/gui/WindowLoop.h).
//
// The service port is 5561; the environment variable VELMORA_PORT names
// another one (tests, or a service run beside another on one machine).
#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>
#include <string>

#include "client/gui/ClientArt.h"
#include "client/gui/WindowLoop.h"
#include "common/gui/Fonts.h"
#include "common/gui/QtMessageSink.h"
#include "common/gui/ServicePort.h"
#include "common/gui/SingleInstance.h"
#include "common/ui/Messages.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Client"));
    vm::SetProgramName("Client");
    vm::gui::QtMessageSink sink;
    vm::SetMessageSink(&sink);

    // The standard dialogs and buttons speak Chinese.
    QTranslator qtChinese;
    if (qtChinese.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtChinese);
    vm::gui::InstallFontSubstitutions();
    QApplication::setWindowIcon(vm::ClientIcon());

    // A second copy ends here, silently.
    vm::gui::EnsureSingleInstance(QStringLiteral("Client"));

    vm::ExamOptions options;
    options.connection.port = vm::gui::ServicePortFromEnvironment();
    const int code = vm::RunClientWindows(options);
    vm::SetMessageSink(nullptr);
    return code;
}

/*
 * Loads Qt's own translations for Chinese (China) from Qt's translations folder and installs them
 * once per process. A failed load deletes the translator and leaves the static pointer null, so a
 * later call tries again.
 */
#include "server/app/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vm::gui {

bool InstallQtChineseTexts() {
    static QTranslator* texts = nullptr;
    if (texts) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    texts = translator;
    return true;
}

}  // namespace vm::gui

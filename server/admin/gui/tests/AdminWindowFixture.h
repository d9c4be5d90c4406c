// A real server.mdb in the test's folder and helpers that work the windows
// through their controls, found by their ids.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include "common/gui/Controls.h"
#include "common/gui/DesktopHooks.h"
#include "server/service/tests/BankFixture.h"

namespace vm::test {

// A desktop that records what the window asked of it.
struct FakeDesktop {
    QStringList chosen;       // what the file chooser answers, one per call ("" = cancel)
    int chooserCalls = 0;
    QStringList opened;       // files asked to be opened
    bool openSucceeds = true;

    gui::DesktopHooks Hooks() {
        gui::DesktopHooks hooks;
        hooks.chooseWorkbook = [this](QWidget*) {
            ++chooserCalls;
            return chosen.isEmpty() ? QString() : chosen.takeFirst();
        };
        hooks.openFile = [this](const QString& path) {
            opened << path;
            return openSucceeds;
        };
        return hooks;
    }
};

inline void Click(QWidget* window, int id) {
    auto* button = gui::FindControl<QAbstractButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

inline QLineEdit* Box(QWidget* window, int id) { return gui::FindControl<QLineEdit>(window, id); }

// Types into a box key by key, as a person does.
inline void Type(QWidget* window, int id, const QString& text) {
    QLineEdit* box = Box(window, id);
    box->setFocus();
    QTest::keyClicks(box, text);
}

}  // namespace vm::test

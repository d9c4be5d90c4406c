/*
 * Tests KeyFilter on a dialog with a text box and a default button: first what Enter and Esc do
 * without it, then that it swallows them (and space when asked) anywhere in the window, while
 * other keys, child dialogs and later windows keep their behaviour.
 */
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/gui/KeyFilter.h"

namespace vm::gui {
namespace {

// A main window with a text box and a default button, as the login window has.
struct Window {
    // A QDialog presses its default button on Enter and closes on Esc, the behaviour the filter
    // has to stop; the controls are its children and are deleted with it.
    QDialog dialog;
    QLineEdit* edit;
    QPushButton* button;
    Window() {
        auto* layout = new QVBoxLayout(&dialog);
        edit = new QLineEdit(&dialog);
        button = new QPushButton("登录", &dialog);
        button->setDefault(true);
        layout->addWidget(edit);
        layout->addWidget(button);
        // Shown and focused so that key clicks reach the text box as typed keys would.
        dialog.show();
        edit->setFocus();
    }
};

TEST(KeyFilterTest, WithoutTheFilterEnterPressesTheButtonAndEscClosesTheWindow) {
    // The reference point: this is what the filter has to prevent.
    Window w;
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    // Enter in the text box triggers the default button; Esc then rejects and hides the dialog.
    QTest::keyClick(w.edit, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_FALSE(w.dialog.isVisible());
}

TEST(KeyFilterTest, EnterEscAndSpaceAreSwallowedEverywhereInTheWindow) {
    Window w;
    KeyFilter::Install(&w.dialog, KeyFilter::Space::Swallow);
    QSignalSpy clicked(w.button, &QPushButton::clicked);

    // Each key goes to the text box, the button and the dialog itself, since the filter covers the
    // window and every control below it.
    for (QWidget* target : {static_cast<QWidget*>(w.edit), static_cast<QWidget*>(w.button),
                            static_cast<QWidget*>(&w.dialog)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
            QTest::keyClick(target, key);
        }
    }
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_EQ(clicked.count(), 0);

    // Other keys still work; a blank cannot be typed.
    QTest::keyClicks(w.edit, "zhang san");
    // The blank in "zhang san" is swallowed while the letters pass.
    EXPECT_EQ(w.edit->text(), "zhangsan");
    QTest::keyClick(w.edit, Qt::Key_Tab);
    // Tab is not swallowed, so focus leaves the text box.
    EXPECT_TRUE(w.button->hasFocus() || !w.edit->hasFocus());
}

TEST(KeyFilterTest, SpacePassesWhereTheWindowKeepsIt) {
    Window w;
    KeyFilter::Install(&w.dialog, KeyFilter::Space::Pass);
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    QTest::keyClick(w.edit, Qt::Key_Escape);
    // With Space::Pass the space bar still presses a focused button and a blank can be typed,
    // while Esc stays swallowed.
    QTest::keyClick(w.button, Qt::Key_Space);
    EXPECT_TRUE(w.dialog.isVisible());
    EXPECT_EQ(clicked.count(), 1);
    QTest::keyClicks(w.edit, "a b");
    EXPECT_EQ(w.edit->text(), "a b");
}

TEST(KeyFilterTest, DialogsOverTheWindowKeepTheirKeys) {
    Window w;
    KeyFilter::Install(&w.dialog, KeyFilter::Space::Swallow);
    QDialog child(&w.dialog);
    child.show();
    // isAncestorOf stops at window boundaries, so a dialog parented to the window is not matched
    // and Esc closes it.
    QTest::keyClick(&child, Qt::Key_Escape);
    EXPECT_FALSE(child.isVisible());
    EXPECT_TRUE(w.dialog.isVisible());
}

TEST(KeyFilterTest, FilterEndsWithItsWindow) {
    auto w = std::make_unique<Window>();
    KeyFilter::Install(&w->dialog, KeyFilter::Space::Swallow);
    // The filter is a child of the dialog, so it is deleted with the window, and a deleted object
    // is taken off the application's filter list.
    w.reset();
    Window other;  // a later window without a filter is not affected
    QTest::keyClick(other.edit, Qt::Key_Escape);
    EXPECT_FALSE(other.dialog.isVisible());
}

}  // namespace
}  // namespace vm::gui

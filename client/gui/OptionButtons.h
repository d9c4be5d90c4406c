// The option controls of the exam window: radio buttons and check boxes
// whose text wraps onto further lines when it is longer than the control is
// wide, and which are pressed by a click anywhere on them.
#pragma once

#include <QCheckBox>
#include <QRadioButton>

namespace vm {

class WrappingRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace vm

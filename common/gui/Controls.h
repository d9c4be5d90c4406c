// Controls of a window are reached by their numeric ids (1000 and up), as the
// window tables list them. The id is kept in the widget's object name.
#pragma once

#include <QString>
#include <QWidget>

namespace vm::gui {

inline void SetControlId(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

inline int ControlId(const QWidget* control) {
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    return ok ? id : -1;
}

// The control with the given id below `window`, or nullptr.
template <class T = QWidget>
T* FindControl(const QWidget* window, int id) {
    return window->findChild<T*>(QString::number(id));
}

}  // namespace vm::gui

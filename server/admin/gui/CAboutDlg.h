// The About box of the administration window: icon 128, the program's name
// and version, "确定".
#pragma once

#include <QDialog>

namespace vm {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum : int { IDD = 100, IDC_OK = 1 };
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vm

// The administration window (dialog 102): the administrator's login, the
// question bank and examinee list, the exam settings and the ways on to the
// exam service and to score management.
//
// The window never opens the next window itself: it ends with what comes
// next (Next(), and for the exam service the six texts of Settings()), and
// the program's window loop opens it.
#pragma once

#include <QDialog>
#include <QString>

#include "common/gui/DesktopHooks.h"
#include "server/service/ExamSettings.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vm {

class CVelmoraDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 102,
        IDC_BANNER = 1034,
        IDC_USER = 1029,
        IDC_PASSWORD = 1014,
        IDC_LOGIN = 1030,
        IDC_LOGO = 1042,
        IDC_IMPORT_QUESTIONS = 1000,
        IDC_DELETE_QUESTIONS = 1001,
        IDC_QUESTION_TEMPLATE = 1002,
        IDC_IMPORT_EXAMINEES = 1003,
        IDC_DELETE_EXAMINEES = 1004,
        IDC_EXAMINEE_TEMPLATE = 1005,
        IDC_ENTER_SERVICE = 1006,
        IDC_SCORES = 1007,
        IDC_SINGLE_COUNT = 1008,
        IDC_TRUE_FALSE_COUNT = 1009,
        IDC_MULTIPLE_COUNT = 1010,
        IDC_TIME_LIMIT = 1011,
        IDC_EXIT = 1013,
        IDC_EXAM_NAME = 1032,
        IDC_PAPER_UNIFIED = 1037,
        IDC_PAPER_AB = 1038,
        IDC_PAPER_RANDOM = 1039,
    };

    // What the window ended with.
    enum class Next {
        Closed,       // the title-bar close button: the program ends
        Exit,         // "退出": the program ends
        Scores,       // "成绩管理": the score window follows
        ExamService,  // "进入\n考试服务": the exam service window follows with Settings()
    };

    explicit CVelmoraDlg(gui::DesktopHooks desktop, QWidget* parent = nullptr);

    Next NextStep() const { return next_; }
    // The six texts handed to the exam service (valid when NextStep() is ExamService).
    const ExamSettings& Settings() const { return settings_; }
    bool LoggedIn() const { return loggedIn_; }
    const QString& RememberedExamName() const { return examName_; }

    // Command handlers, by control.
    void OnLogin();
    void OnImportQuestions();
    void OnDeleteQuestions();
    void OnImportExaminees();
    void OnDeleteExaminees();
    void OnEnterService();
    void OnScores();
    void OnExit();
    void OnAbout();

private:
    void BuildControls();
    void OnInitDialog();
    void SetLoggedIn(bool loggedIn);
    void OnCountChanged(int box);
    void ImportWorkbook(const char* expectedName, bool questions);
    void EndWith(Next next);

    gui::DesktopHooks desktop_;
    Next next_ = Next::Closed;
    ExamSettings settings_;
    bool loggedIn_ = false;
    QString paperType_;
    QString examName_;
    // The three count members, as the count check last wrote them.
    QString counts_[3];
    QLineEdit* countBoxes_[3] = {};
    bool checkingCount_ = false;
};

}  // namespace vm

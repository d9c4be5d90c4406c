// The exam window: maximised over the work area, the rules before the start,
// then one question at a time with its options, the numbered question grid,
// the clock, the time limit and the countdown, and after the hand-in the
// review. Every decision is the exam session's (client/core/ExamSession.h):
// the window reads its controls, calls the session and shows what comes back.
//
// The window ends only through its buttons, the hand-in paths and the
// failures that end the program; a close request is ignored, so no answer is
// lost to it. It ends with what comes next (GetOutcome), which the program's
// window loop acts on.
#pragma once

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "client/core/ExamSession.h"
#include "client/gui/CClientDlg.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vm {

class QuestionCell;

namespace gui {
class BannerLabel;
}

struct ExamOptions {
    ConnectionOptions connection;
    // Takes the keyboard lock-down; the window holds what it returns for as
    // long as it exists (default: the X key grabs of CKeyboardHook).
    std::function<std::shared_ptr<void>()> keyboardLock;
    // Timer periods: clock, countdown, heartbeat, and the tick of the
    // self-closing notices (tests shorten them).
    std::chrono::milliseconds clockPeriod{1000};
    std::chrono::milliseconds countdownPeriod{1000};
    std::chrono::milliseconds heartbeatPeriod{7000};
    std::chrono::milliseconds noticeTick{1000};
};

class CExam : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 104,
        IDC_BANNER = 1012,
        IDC_NAME = 1010,
        IDC_SEAT = 1011,
        IDC_CLOCK = 1013,
        IDC_TIME_LIMIT = 1014,
        IDC_COUNTDOWN = 1015,
        IDC_RULES = 1008,
        IDC_CHOICE_LABEL = 1009,
        IDC_CHOICE = 1065,
        IDC_START = 1021,
        IDC_RETURN = 1035,
        IDC_EXIT = 1036,
        IDC_SECTION = 1032,
        IDC_NUMBER = 1033,
        IDC_NUMBER_MARK = 1039,
        IDC_TYPE_LINE = 1020,
        IDC_STEM = 1031,
        IDC_OPTIONS = 1016,
        IDC_TRUE_LETTER = 1026,
        IDC_FALSE_LETTER = 1027,
        IDC_PREVIOUS = 1022,
        IDC_NEXT = 1023,
        IDC_HAND_IN = 1024,
        IDC_YOUR_ANSWER = 1037,
        IDC_REFERENCE = 1038,
        IDC_SPARE_RADIO = 1040,
        IDC_SPARE_CHECK = 1050,
        IDC_SPARE_STATIC = 1100,
        IDC_SINGLE_A = 1041,  // 1041-1044
        IDC_TRUE = 1045,
        IDC_FALSE = 1046,
        IDC_MULTIPLE_A = 1051,  // 1051-1054
        IDC_LETTER_A = 1500,    // 1500-1503
    };
    enum class Outcome {
        Open,        // still running
        Exit,        // "退出", or the review declined: the program ends
        Return,      // "返回": a fresh login window follows
        EndProgram,  // the login conversation or the heartbeat failed
    };

    // Takes the keyboard lock-down at once, as the exam window exists from
    // the click on "登录".
    CExam(LoginRequest request, ExamOptions options, QWidget* parent = nullptr);
    ~CExam() override;

    // The login conversation, the paper, the grid and the controls. False
    // when the login failed (its message has been shown): the program ends.
    bool Initialise();

    Outcome GetOutcome() const { return outcome_; }
    ExamSession& Session() { return session_; }
    std::shared_ptr<void> KeyboardLock() const { return keyboardLock_; }
    // The number of the question shown (0 before the start).
    int ShownQuestion() const { return shown_; }

    // Buttons and timers.
    void OnStart();
    void OnPrevious();
    void OnNext();
    void OnCellClicked(int number);
    void OnHandIn();
    void OnExit();
    void OnReturn();
    void OnClockTimer();
    void OnCountdownTimer();
    void OnHeartbeatTimer();

    // Esc and close requests do not end the window.
    void reject() override {}

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildGrid();
    void BuildOptionControls(QSize screen);
    void LayOut(int cx, int cy);
    void ShowQuestion(int n);
    void SetShown(int n);
    void ShowChoice(const AnswerChoice& choice);
    AnswerChoice ScreenChoice() const;
    void SaveShown();
    void Navigate(const NavigationStep& step);
    void HandleHandIn(HandInOutcome outcome);
    void EnterReview();
    void UpdateGridMarks();
    void SyncTimers();
    void ShowNotice(const std::string& text, const std::string& caption, int seconds);
    // Ends the window with `outcome`, closing whatever box is open over it.
    void Finish(Outcome outcome);
    QWidget* Control(int id) const;

    LoginRequest request_;
    ExamOptions options_;
    std::shared_ptr<void> keyboardLock_;
    ExamSession session_;
    Outcome outcome_ = Outcome::Open;
    int shown_ = 0;
    std::string shownType_;

    QTimer clock_, countdown_, heartbeat_;
    gui::BannerLabel* banner_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    QLabel* countdownLabel_ = nullptr;
    QLabel* numberLabel_ = nullptr;
    QComboBox* choice_ = nullptr;
    QPlainTextEdit* stem_ = nullptr;
    std::vector<QuestionCell*> cells_;
    std::vector<QAbstractButton*> singles_, trueFalse_, multiples_;
    std::vector<QLabel*> letters_;
    QButtonGroup* singleGroup_ = nullptr;
    QButtonGroup* trueFalseGroup_ = nullptr;
};

}  // namespace vm

#include "client/gui/WindowLoop.h"

#include <memory>

#include "client/gui/CClientDlg.h"

namespace vm {

int RunClientWindows(const ExamOptions& options, const ClientWindowsHooks& hooks) {
    // Held from the first exam window on, through every later login window,
    // and released when this function returns, whatever ends the program.
    std::shared_ptr<void> keyboardLock;
    for (;;) {
        LoginRequest request;
        {
            CClientDlg login;
            if (hooks.loginOpening) hooks.loginOpening(login);
            login.exec();
            if (login.GetOutcome() != CClientDlg::Outcome::Login) return 0;
            request = login.Request();
        }
        CExam::Outcome outcome;
        {
            CExam exam(request, options);
            keyboardLock = exam.KeyboardLock();
            if (hooks.examOpening) hooks.examOpening(exam);
            if (!exam.Initialise()) return 1;
            exam.exec();
            outcome = exam.GetOutcome();
        }
        switch (outcome) {
        case CExam::Outcome::Return:
            continue;
        case CExam::Outcome::EndProgram:
            return 1;
        case CExam::Outcome::Exit:
        case CExam::Outcome::Open:
            return 0;
        }
    }
}

}  // namespace vm

// The Client's windows, one after the other: the login window, then the exam
// window, and after "返回" a fresh login window, and so on. Each window ends
// with what comes next and this loop opens it, so a hundred round trips do
// not nest a hundred modal loops. The keyboard lock-down, once taken by the
// first exam window, is held until the program ends.
#pragma once

#include <functional>

#include "client/gui/CExam.h"

namespace vm {

class CClientDlg;

struct ClientWindowsHooks {
    // Called with each window before it runs (tests and the benchmark use it
    // to drive the windows; the program leaves it empty).
    std::function<void(CClientDlg&)> loginOpening;
    std::function<void(CExam&)> examOpening;
};

// Runs the windows until one of them ends the program; returns the exit
// code: 0 for "退出" and a declined review, 1 when the login conversation
// or the heartbeat failed.
int RunClientWindows(const ExamOptions& options, const ClientWindowsHooks& hooks = {});

}  // namespace vm

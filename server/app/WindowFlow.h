// The program's window loop: administration window, score window, a fresh
// administration window, ... and at last the exam service window. Each window
// ends with what comes next and this loop opens it, so any number of round
// trips between the windows never nests one modal run inside another.
#pragma once

#include <functional>

#include "common/gui/DesktopHooks.h"
#include "server/service/ExamSettings.h"

namespace vm {

// Runs the exam service window modally with the six texts of the exam
// settings and returns when it has closed. The program ends after it.
using ExamServiceRunner = std::function<void(const ExamSettings&)>;

// Where the program ends (what ended the last window).
enum class FlowEnd {
    Closed,       // a title-bar close button
    Exit,         // an exit button ("退出")
    ExamService,  // the exam service window closed
};

FlowEnd RunWindowFlow(const gui::DesktopHooks& desktop, const ExamServiceRunner& runExamService);

}  // namespace vm

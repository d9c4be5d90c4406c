/*
 * Opens the administration and score windows one after another and follows each window's NextStep.
 * Each window lives in its own block, so the dialog is destroyed before the next one opens. Scores
 * and Return switch between the two windows, and exit and close end the loop. Entering the exam
 * service hands the settings, copied out before the window was destroyed, to the runner and ends
 * with ExamService. Example: administration, scores, administration, exam service gives two
 * administration windows, one score window and FlowEnd::ExamService.
 */
#include "server/app/WindowFlow.h"

#include "server/admin/gui/CVelmoraDlg.h"
#include "server/scores/gui/CAchievement.h"

namespace vm {

FlowEnd RunWindowFlow(const gui::DesktopHooks& desktop, const ExamServiceRunner& runExamService) {
    enum class Window { Administration, Scores };
    Window next = Window::Administration;
    for (;;) {
        if (next == Window::Administration) {
            // A new administration window starts logged out and reloads the
            // remembered exam name.
            ExamSettings settings;
            CVelmoraDlg::Next after;
            {
                CVelmoraDlg dlg(desktop);
                dlg.exec();
                after = dlg.NextStep();
                settings = dlg.Settings();
            }  // the window is gone before the next one opens
            switch (after) {
            case CVelmoraDlg::Next::Scores:
                next = Window::Scores;
                continue;
            case CVelmoraDlg::Next::ExamService:
                // An empty runner is skipped, but the result is still ExamService.
                if (runExamService) runExamService(settings);
                return FlowEnd::ExamService;
            case CVelmoraDlg::Next::Exit:
                return FlowEnd::Exit;
            case CVelmoraDlg::Next::Closed:
                return FlowEnd::Closed;
            }
        } else {
            CAchievement::Next after;
            {
                CAchievement dlg(desktop);
                dlg.exec();
                after = dlg.NextStep();
            }
            switch (after) {
            case CAchievement::Next::Return:
                next = Window::Administration;
                continue;
            case CAchievement::Next::Exit:
                return FlowEnd::Exit;
            case CAchievement::Next::Closed:
                return FlowEnd::Closed;
            }
        }
    }
}

}  // namespace vm

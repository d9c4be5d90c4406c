/*
 * Runs one import function on a workbook. A progress bar is drawn on stderr only when stderr is a
 * terminal; otherwise an empty progress callback is passed. A successful outcome prints its
 * message on stdout and gives exit code 0, and any other goes to ShowImportOutcome and gives 2.
 */
#include "tools/velmora-cli/ImportRun.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>

namespace vm::cli {
namespace {

// "导入 [##########          ] 512/1024", redrawn on stderr when the shown
// share changes, removed again at the end.
class ProgressBar {
public:
    void operator()(std::size_t done, std::size_t total) {
        if (total == 0) return;
        const int width = 30;
        // For 512 of 1024 rows, 15 of the 30 cells are filled and the share is 50 percent.
        const int filled = static_cast<int>(done * width / total);
        const int percent = static_cast<int>(done * 100 / total);
        // The bar is redrawn only when the whole percent changes, but always on the last step, so
        // it ends full.
        if (percent == lastPercent_ && done != total) return;
        lastPercent_ = percent;
        std::string bar(filled, '#');
        bar.append(width - filled, ' ');
        std::fprintf(stderr, "\r导入 [%s] %zu/%zu", bar.c_str(), done, total);
        std::fflush(stderr);
        shown_ = true;
    }
    ~ProgressBar() {
        if (shown_) {
            // A carriage return and erase-to-end-of-line remove the bar before the report is
            // printed.
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }

private:
    int lastPercent_ = -1;
    bool shown_ = false;
};

}  // namespace

int RunImport(ImportFunction import, const std::string& workbook) {
    ImportOutcome outcome;
    if (isatty(STDERR_FILENO)) {
        ProgressBar bar;
        // std::ref passes this bar rather than a copy, so its remembered percent persists between
        // calls and the destructor that erases the line belongs to the bar that drew it.
        outcome = import(workbook, std::ref(bar));
    } else {
        outcome = import(workbook, {});
    }
    if (outcome.imported) {
        std::cout << outcome.message.text << std::endl;
        return 0;
    }
    ShowImportOutcome(outcome);  // stderr, "caption: text"
    return 2;
}

}  // namespace vm::cli

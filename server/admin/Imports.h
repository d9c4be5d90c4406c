// The two imports from Excel workbooks into server.mdb: the question bank from
// questions.xls and the examinee list from examinee.xls.
//
// Each import reads the worksheet "Sheet1", checks its heading row, appends
// every complete row, removes duplicates and rows without a type (a name),
// renumbers 编号 from 1 and reports what it did. It is all or nothing: it runs
// in one transaction, and a workbook that cannot be read, has the wrong
// headings or holds a row that cannot be stored leaves server.mdb unchanged.
//
// The import does not show its outcome; the caller does (ShowImportOutcome in
// the windows, stdout/stderr in velmora-cli). A failure to open server.mdb is
// the one exception: the database access layer shows that itself, and the
// outcome then carries no message.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "common/ui/Messages.h"

namespace vm {

struct ImportOutcome {
    bool imported = false;  // true: rows were appended and committed
    int rows = 0;           // N, the complete rows of the sheet
    int deleted = 0;        // T1 - T2, duplicates and rows without a type/name removed
    Message message;        // what to show; empty text when already shown
};

// Called while the rows are appended: rows done of rows total (done runs from
// 0 to total; the last call has done == total).
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

// Imports the questions of the workbook into the working folder's server.mdb.
ImportOutcome ImportQuestions(const std::filesystem::path& workbook,
                              const ImportProgress& progress = {});

// Imports the examinees of the workbook into the working folder's server.mdb.
ImportOutcome ImportExaminees(const std::filesystem::path& workbook,
                              const ImportProgress& progress = {});

// Shows the outcome's message, if it has one.
void ShowImportOutcome(const ImportOutcome& outcome);

}  // namespace vm

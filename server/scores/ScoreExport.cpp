/*
 * Exports a score list as an .xlsx workbook and leaves the target alone until the write has
 * finished. ExportScores refuses an empty list and reserves a unique hidden name beside the
 * target. WriteWorkbook fills that file through libxlsxwriter, and ExportScores then renames it
 * over the target. On any failure the temporary file is removed and the reason is shown. Workbook
 * columns take their values from list columns through kExportColumnSource, and FittedColumnWidth
 * sizes them by display width, so a wide character counts two units.
 */
#include "server/scores/ScoreExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <unistd.h>

#include <xlsxwriter.h>

#include "common/ui/Captions.h"
#include "common/ui/Messages.h"
#include "server/scores/DisplayWidth.h"
#include "server/scores/ScoreMessages.h"

namespace fs = std::filesystem;

namespace vm::scores {

const std::array<const char*, kColumnCount> kExportHeaders = {
    "序号", "姓名", "姓别", "单位", "部门", "座位号", "成绩", "用时", "交卷时间"};

// Workbook column c reads list column kExportColumnSource[c]; for example C (2) reads kSex (5) and
// G (6) reads kScore (3), so the workbook order differs from the list's.
const std::array<std::size_t, kColumnCount> kExportColumnSource = {
    kNumber, kName, kSex, kOrganisation, kDepartment, kSeat, kScore, kTimeUsed, kHandInTime};

namespace {

// A few characters of room beyond the widest text, as a spreadsheet's own
// fitting leaves.
constexpr double kWidthPadding = 2.0;

void ReportWriteFailure(const fs::path& path, const std::string& reason) {
    ShowMessage(std::string(msg::kExportWriteFailed) + path.string() + "\n" + reason,
                kCaptionNotice);
}

// A fresh, unique file beside `path`, so that the finished workbook can take
// the place of `path` in one rename.
std::optional<fs::path> MakeTemporaryBeside(const fs::path& path, std::string& reason) {
    fs::path folder = path.parent_path();
    // A bare file name has an empty parent; "." keeps the temporary in the working directory,
    // beside the target.
    if (folder.empty()) folder = ".";
    // mkstemp replaces the trailing XXXXXX in place, which is why the buffer is passed writable
    // and then returned as the path.
    std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    close(fd);
    // The workbook writer creates the file anew, with the usual permissions
    // of a new file rather than mkstemp's owner-only ones.
    unlink(pattern.c_str());
    return fs::path(pattern);
}

// Writes the workbook to `file`; on failure returns the reason.
std::optional<std::string> WriteWorkbook(const ScoreList& list, const std::string& examName,
                                         const fs::path& file) {
    lxw_workbook* workbook = workbook_new(file.c_str());
    if (!workbook) return std::string("the workbook could not be created");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* centred = workbook_add_format(workbook);
    if (!sheet || !centred) {
        workbook_close(workbook);
        return std::string("the worksheet could not be created");
    }
    format_set_align(centred, LXW_ALIGN_CENTER);

    // Row 0, columns 0 to 8, is A1:I1. From here on, each loop runs only while error is still
    // LXW_NO_ERROR, so the first failure skips every later write.
    lxw_error error = worksheet_merge_range(sheet, 0, 0, 0, kColumnCount - 1, examName.c_str(), centred);
    for (std::size_t c = 0; c < kColumnCount && error == LXW_NO_ERROR; ++c) {
        error = worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(c), kExportHeaders[c], centred);
    }
    for (std::size_t r = 0; r < list.size() && error == LXW_NO_ERROR; ++r) {
        // Data row r goes to sheet row r + 2; past the highest row index the sheet accepts, the
        // export fails with an out-of-range error instead of writing.
        if (r + 2 > LXW_ROW_MAX - 1) {
            error = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
            break;
        }
        for (std::size_t c = 0; c < kColumnCount && error == LXW_NO_ERROR; ++c) {
            const std::string& text = list[r][kExportColumnSource[c]];
            // An empty text leaves the cell empty, as a spreadsheet does with "".
            error = worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 2),
                                           static_cast<lxw_col_t>(c), text.c_str(), nullptr);
        }
    }
    for (std::size_t c = 0; c < kColumnCount && error == LXW_NO_ERROR; ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        error = worksheet_set_column(sheet, col, col, FittedColumnWidth(list, c), nullptr);
    }
    if (error != LXW_NO_ERROR) {
        workbook_close(workbook);
        return std::string(lxw_strerror(error));
    }
    // workbook_close assembles and writes the file, so a full disk or an unwritable folder shows
    // up here.
    error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) return std::string(lxw_strerror(error));
    return std::nullopt;
}

}  // namespace

double FittedColumnWidth(const ScoreList& list, std::size_t column) {
    // The header counts too: 交卷时间 is four wide characters, 8 units, and a time like 2024-06-01
    // 10:40:00 is 19, so that column gets 21.
    std::size_t widest = DisplayWidth(kExportHeaders[column]);
    const std::size_t source = kExportColumnSource[column];
    for (const ScoreRow& row : list) widest = std::max(widest, DisplayWidth(row[source]));
    return static_cast<double>(widest) + kWidthPadding;
}

ExportResult ExportScores(const ScoreList& list, const std::string& examName, const fs::path& path) {
    if (list.empty()) {
        ShowMessage(msg::kExportEmpty, kCaptionNotice);
        return ExportResult::EmptyList;
    }
    std::string reason;
    const std::optional<fs::path> temporary = MakeTemporaryBeside(path, reason);
    if (!temporary) {
        ReportWriteFailure(path, reason);
        return ExportResult::WriteFailed;
    }
    if (std::optional<std::string> failure = WriteWorkbook(list, examName, *temporary)) {
        std::error_code ignored;
        fs::remove(*temporary, ignored);
        ReportWriteFailure(path, *failure);
        return ExportResult::WriteFailed;
    }
    std::error_code ec;
    // Within one folder, rename replaces an existing file at path in one step, so the path holds
    // either the old workbook or the complete new one.
    fs::rename(*temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(*temporary, ignored);
        ReportWriteFailure(path, ec.message());
        return ExportResult::WriteFailed;
    }
    return ExportResult::Written;
}

}  // namespace vm::scores

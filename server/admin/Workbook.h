// Reading one worksheet of an Excel 97-2003 workbook (.xls) the way the
// imports need it: the first row names the columns, every later row is a
// record, an empty cell is null and a number reads as the text Excel's
// "General" format shows for it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vm {

using SheetCell = std::optional<std::string>;  // nullopt: the cell is empty

struct SheetTable {
    // Names of the columns in order, from the first row. An empty heading
    // cell is named "F" + its column number (F1, F2, ...), as the classic
    // Excel drivers do, so a stray cell beside the table shows up as a column.
    std::vector<std::string> header;
    // The rows below the heading, each with header.size() cells.
    // rows[i] is sheet row i + 2. The table ends with the last row and the
    // last column that hold a value, whatever size the file declares.
    std::vector<std::vector<SheetCell>> rows;
};

// Reads the worksheet whose name matches `sheet` (letter case ignored, as the
// Excel drivers do). Returns false with a reason in Chinese, fit to show to
// the administrator, when the file is missing, not an Excel 97-2003 workbook,
// damaged (also: claims more than the 65,536 rows and 256 columns of an .xls
// sheet), protected by a password, or has no such sheet. The file is read in
// a child process (IsolatedRun.h): a file that crashes the reader is refused
// as damaged.
bool ReadWorksheet(const std::filesystem::path& workbook, const std::string& sheet,
                   SheetTable& table, std::string& reason);

// The text Excel's "General" format shows for a number: 12 (not 12.0), 2.5,
// -0.125, 1E+20; at most 15 significant digits.
std::string GeneralNumberText(double value);

}  // namespace vm

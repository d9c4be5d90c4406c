// Test workbooks, written by an independent writer (Debian's python3-xlwt
// through tools/workbooks/write_workbook.py).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vm::test {

// A cell of a test workbook: text, a number, or empty (nullptr / {}).
struct XCell {
    enum class Kind { Empty, Text, Number } kind = Kind::Empty;
    std::string text;
    double number = 0;

    XCell() = default;
    XCell(std::nullptr_t) {}
    XCell(const char* t) : kind(Kind::Text), text(t) {}
    XCell(std::string t) : kind(Kind::Text), text(std::move(t)) {}
    XCell(int n) : kind(Kind::Number), number(n) {}
    XCell(double n) : kind(Kind::Number), number(n) {}
};

using XRow = std::vector<XCell>;

struct XSheet {
    std::string name;
    std::vector<XRow> rows;
};

// Writes the sheets into an .xls file; fails the test (ASSERT) when the writer fails.
void WriteWorkbook(const std::filesystem::path& path, const std::vector<XSheet>& sheets);

// A workbook with one sheet "Sheet1".
inline void WriteSheet1(const std::filesystem::path& path, const std::vector<XRow>& rows) {
    WriteWorkbook(path, {XSheet{"Sheet1", rows}});
}

}  // namespace vm::test

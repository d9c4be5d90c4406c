#include "server/admin/Workbook.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include <freexl.h>

namespace vm {
namespace {

struct FreeXlCloser {
    void operator()(const void* handle) const {
        if (handle) freexl_close(handle);
    }
};
using FreeXlHandle = std::unique_ptr<const void, FreeXlCloser>;

bool SameSheetName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string OpenFailureReason(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return "文件不存在或无法打开";
        case FREEXL_INSUFFICIENT_MEMORY:
            return "内存不足";
        default:
            return "不是Excel 97-2003工作簿(.xls)或文件已损坏";
    }
}

SheetCell CellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return std::to_string(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return GeneralNumberText(cell.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
            if (cell.value.text_value == nullptr || *cell.value.text_value == '\0')
                return std::nullopt;
            return std::string(cell.value.text_value);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::string GeneralNumberText(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    if (value == 0) return "0";
    char buffer[64];
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text = buffer;
    // Drop trailing zeros of the fraction that %G keeps in exponent form.
    const auto e = text.find('E');
    std::string mantissa = text.substr(0, e);
    std::string exponent = e == std::string::npos ? "" : text.substr(e);
    if (mantissa.find('.') != std::string::npos) {
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
        if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    }
    if (!exponent.empty()) {
        // E+020 -> E+20, E-05 -> E-05 (Excel shows at least two digits).
        const char sign = exponent[1];
        std::string digits = exponent.substr(2);
        while (digits.size() > 2 && digits.front() == '0') digits.erase(0, 1);
        exponent = std::string("E") + sign + digits;
    }
    return mantissa + exponent;
}

bool ReadWorksheet(const std::filesystem::path& workbook, const std::string& sheet,
                   SheetTable& table, std::string& reason) {
    table = {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(workbook, ec)) {
        reason = "文件不存在或无法打开";
        return false;
    }
    const void* raw = nullptr;
    const int opened = freexl_open(workbook.c_str(), &raw);
    FreeXlHandle handle(raw);
    if (opened != FREEXL_OK) {
        reason = OpenFailureReason(opened);
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        reason = "工作簿有密码保护";
        return false;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
        reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
        return false;
    }
    int found = -1;
    for (unsigned int i = 0; i < sheets && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(raw, static_cast<unsigned short>(i), &name) == FREEXL_OK &&
            name != nullptr && SameSheetName(name, sheet)) {
            found = static_cast<int>(i);
            break;
        }
    }
    if (found < 0) {
        reason = "没有名为“" + sheet + "”的工作表";
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(raw, static_cast<unsigned short>(found)) != FREEXL_OK ||
        freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK) {
        reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
        return false;
    }
    if (rows == 0 || columns == 0) return true;  // an empty sheet: no columns, no rows

    auto read = [&](unsigned int row, unsigned short column, SheetCell& out) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(raw, row, column, &cell) != FREEXL_OK) return false;
        out = CellText(cell);
        return true;
    };

    table.header.reserve(columns);
    for (unsigned short c = 0; c < columns; ++c) {
        SheetCell cell;
        if (!read(0, c, cell)) {
            reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
            return false;
        }
        table.header.push_back(cell ? *cell : "F" + std::to_string(c + 1));
    }
    table.rows.reserve(rows - 1);
    for (unsigned int r = 1; r < rows; ++r) {
        std::vector<SheetCell> record(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            if (!read(r, c, record[c])) {
                reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
                table = {};
                return false;
            }
        }
        table.rows.push_back(std::move(record));
    }
    return true;
}

}  // namespace vm

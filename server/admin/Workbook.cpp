/*
 * Reads one worksheet of an .xls workbook with FreeXL into a SheetTable, doing the parsing in a
 * child process through RunIsolated. The child runs ReadInThisProcess and serialises its result
 * with Encode into a framed byte string; the parent rebuilds the table with Decode. An answer that
 * is missing, cut short or malformed is reported as a damaged file. GeneralNumberText gives
 * numeric cells the text Excel's General format shows.
 */
#include "server/admin/Workbook.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include <freexl.h>

#include "common/text/WireCodec.h"
#include "server/admin/IsolatedRun.h"

namespace vm {
namespace {

// Deleter for the opaque FreeXL handle; a null handle is not passed to freexl_close.
struct FreeXlCloser {
    void operator()(const void* handle) const {
        if (handle) freexl_close(handle);
    }
};
using FreeXlHandle = std::unique_ptr<const void, FreeXlCloser>;

// Compares byte by byte with tolower, so only single-byte letters fold; multibyte UTF-8 names must
// match exactly.
bool SameSheetName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Any other code, a crafted file among them, is reported as not an .xls workbook or damaged.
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

constexpr unsigned int kMaxSheetRows = 65536;
constexpr unsigned short kMaxSheetColumns = 256;

// Numbers become text; text, date, datetime and time cells keep FreeXL's string; empty text and
// every other cell type read as an empty cell.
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
    // Infinity and NaN show as "#NUM!".
    if (!std::isfinite(value)) return "#NUM!";
    // Also covers -0, which would otherwise print as "-0".
    if (value == 0) return "0";
    char buffer[64];
    // Whole numbers below 1e15 in magnitude print with no fraction: 12.0 gives "12".
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    // Fifteen significant digits: 0.1 + 0.2 gives "0.3", 1e20 gives "1E+20" and 0.00000015 gives
    // "1.5E-07".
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

namespace {

// The reading itself, through FreeXL, in whatever process calls it.
bool ReadInThisProcess(const std::filesystem::path& workbook, const std::string& sheet,
                       SheetTable& table, std::string& reason) {
    const void* raw = nullptr;
    const int opened = freexl_open(workbook.c_str(), &raw);
    // Wrapped straight after the open, so every later return closes the workbook.
    FreeXlHandle handle(raw);
    if (opened != FREEXL_OK) {
        reason = OpenFailureReason(opened);
        return false;
    }
    unsigned int info = 0;
    // Only a password-protected workbook is refused here; if the query itself fails, reading goes
    // on.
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
    // i <= 0xFFFF keeps the index within the unsigned short FreeXL takes; the first matching name
    // wins.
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
    // A worksheet of an .xls file has at most 65,536 rows and 256 columns;
    // a file that claims more is damaged.
    if (rows > kMaxSheetRows || columns > kMaxSheetColumns) {
        reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
        return false;
    }

    auto read = [&](unsigned int row, unsigned short column, SheetCell& out) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(raw, row, column, &cell) != FREEXL_OK) return false;
        out = CellText(cell);
        return true;
    };

    // The size a file declares may reach far beyond its last value (blank
    // formatted cells, or a size written wrong): only the rows and columns up
    // to the last value are read into the table.
    unsigned int usedRows = 0;
    unsigned short usedColumns = 0;
    // This pass reads every declared cell, up to 65,536 × 256, only to find the extent; the cells
    // are read again below.
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            SheetCell cell;
            if (!read(r, c, cell)) {
                reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
                return false;
            }
            if (cell) {
                usedRows = std::max(usedRows, r + 1);
                // c + 1 is at most 256 here, so it cannot overflow the unsigned short.
                usedColumns = std::max<unsigned short>(usedColumns, c + 1);
            }
        }
    }
    rows = usedRows;
    columns = usedColumns;
    // An empty sheet succeeds with no header, so its heading text is empty.
    if (rows == 0 || columns == 0) return true;  // an empty sheet: no columns, no rows

    table.header.reserve(columns);
    for (unsigned short c = 0; c < columns; ++c) {
        SheetCell cell;
        if (!read(0, c, cell)) {
            reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
            return false;
        }
        // A blank heading cell in column 3 is named "F3".
        table.header.push_back(cell ? *cell : "F" + std::to_string(c + 1));
    }
    // rows is at least 1 here, so rows - 1 cannot wrap.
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

// What the reading child hands back: a marker, the outcome, the reason or
// the table, and an end marker. Numbers are 32-bit little-endian.
constexpr std::string_view kBegin = "VXLS";
// Decode requires the end marker last, so output cut off mid-write is refused even when the
// child's exit status was not collected.
constexpr std::string_view kEnd = "END.";

// Writes the low 32 bits, least significant byte first: 300 becomes the bytes 2C 01 00 00.
void PutNumber(std::string& out, std::size_t n) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::string& text) {
    PutNumber(out, text.size());
    out += text;
}

// On success: '1', the column count, the names, the row count, then one presence byte per cell,
// each followed by its text when the byte is '1'. Rows carry no length, since each has exactly as
// many cells as there are columns. On failure: '0' and the reason.
std::string Encode(bool ok, const SheetTable& table, const std::string& reason) {
    std::string out(kBegin);
    out += ok ? '1' : '0';
    if (!ok) {
        PutText(out, reason);
    } else {
        PutNumber(out, table.header.size());
        for (const auto& name : table.header) PutText(out, name);
        PutNumber(out, table.rows.size());
        for (const auto& row : table.rows) {
            for (const auto& cell : row) {
                out += cell ? '1' : '0';
                if (cell) PutText(out, *cell);
            }
        }
    }
    out += kEnd;
    return out;
}

// Consumes the bytes from the front; each reader returns nullopt without advancing when too few
// bytes remain, and Decode abandons the answer on the first nullopt.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Take(std::string_view expected) {
        if (bytes_.substr(0, expected.size()) != expected) return false;
        bytes_.remove_prefix(expected.size());
        return true;
    }
    std::optional<char> Byte() {
        if (bytes_.empty()) return std::nullopt;
        const char c = bytes_.front();
        bytes_.remove_prefix(1);
        return c;
    }
    std::optional<std::size_t> Number() {
        if (bytes_.size() < 4) return std::nullopt;
        std::size_t n = 0;
        for (int i = 0; i < 4; ++i) n |= static_cast<std::size_t>(static_cast<unsigned char>(bytes_[i])) << (8 * i);
        bytes_.remove_prefix(4);
        return n;
    }
    // A text; only well-formed UTF-8 is accepted.
    std::optional<std::string> Text() {
        const auto n = Number();
        // A length beyond the remaining bytes is refused before any copy is made.
        if (!n || *n > bytes_.size()) return std::nullopt;
        std::string text(bytes_.substr(0, *n));
        bytes_.remove_prefix(*n);
        if (!IsValidUtf8(text)) return std::nullopt;
        return text;
    }
    std::size_t Left() const { return bytes_.size(); }

private:
    std::string_view bytes_;
};

// False when the bytes are not a whole, well-formed answer of the child.
bool Decode(std::string_view bytes, bool& ok, SheetTable& table, std::string& reason) {
    Reader in(bytes);
    if (!in.Take(kBegin)) return false;
    const auto outcome = in.Byte();
    if (!outcome || (*outcome != '0' && *outcome != '1')) return false;
    ok = *outcome == '1';
    if (!ok) {
        auto text = in.Text();
        // An empty reason is refused, so a failure always carries text to show.
        if (!text || text->empty()) return false;
        reason = std::move(*text);
    } else {
        const auto columns = in.Number();
        // Each name needs at least its 4-byte length, so a column count above the bytes left
        // cannot be real and is refused before the loop.
        if (!columns || *columns > in.Left()) return false;
        for (std::size_t c = 0; c < *columns; ++c) {
            auto name = in.Text();
            if (!name) return false;
            table.header.push_back(std::move(*name));
        }
        const auto rows = in.Number();
        // Every cell takes at least one byte.
        if (!rows || (*columns > 0 && *rows > in.Left() / *columns)) return false;
        table.rows.reserve(*rows);
        for (std::size_t r = 0; r < *rows; ++r) {
            std::vector<SheetCell> record(*columns);
            for (auto& cell : record) {
                const auto present = in.Byte();
                if (!present || (*present != '0' && *present != '1')) return false;
                if (*present == '1') {
                    auto text = in.Text();
                    if (!text) return false;
                    cell = std::move(*text);
                }
            }
            table.rows.push_back(std::move(record));
        }
    }
    // Trailing bytes after the end marker also make the answer invalid.
    return in.Take(kEnd) && in.Left() == 0;
}

}  // namespace

bool ReadWorksheet(const std::filesystem::path& workbook, const std::string& sheet,
                   SheetTable& table, std::string& reason) {
    // Cleared first, so the table never keeps data from an earlier call.
    table = {};
    std::error_code ec;
    // Checked in the parent, so a missing file gets its own reason without a fork; the error_code
    // keeps the check from throwing.
    if (!std::filesystem::is_regular_file(workbook, ec)) {
        reason = "文件不存在或无法打开";
        return false;
    }
    // FreeXL trusts the lengths written in the file: a damaged or crafted
    // workbook can make it read past its buffers. It therefore reads in a
    // child process, and a child that does not come back with a whole answer
    // means a workbook that cannot be read.
    const auto answer = RunIsolated([&] {
        SheetTable read;
        std::string why;
        const bool ok = ReadInThisProcess(workbook, sheet, read, why);
        return Encode(ok, read, why);
    });
    bool ok = false;
    if (!answer || !Decode(*answer, ok, table, reason)) {
        table = {};
        reason = OpenFailureReason(FREEXL_CRAFTED_FILE);
        return false;
    }
    // A failure the child reported keeps its reason but leaves no table.
    if (!ok) table = {};
    return ok;
}

}  // namespace vm

#include "common/db/Val.h"

#include <charconv>
#include <string>

#include <sqlite3.h>

namespace vm {

double LeadingNumber(std::string_view text) {
    std::string clean;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                                   text[i] == '\r')) {
            ++i;
        }
    };
    auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    auto digits = [&] {
        bool any = false;
        for (skipBlanks(); isDigit(i); skipBlanks()) {
            clean += text[i++];
            any = true;
        }
        return any;
    };

    skipBlanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') clean += '-';
        ++i;
    }
    bool mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        clean += '.';
        mantissa = digits() || mantissa;
    }
    if (!mantissa) return 0.0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
        const size_t mark = i;
        const size_t cleanMark = clean.size();
        ++i;
        clean += 'e';
        skipBlanks();
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean += text[i++];
        if (!digits()) {  // "12e" or "12dogs": the exponent is not part of the number
            i = mark;
            clean.resize(cleanMark);
        }
    }
    if (clean.back() == '.') clean.pop_back();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the closest representable value.
        return std::strtod(clean.c_str(), nullptr);
    }
    return ec == std::errc() ? value : 0.0;
}

namespace {

void ValFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, sqlite3_value_int64(v));
        return;
    case SQLITE_FLOAT:
        sqlite3_result_double(context, sqlite3_value_double(v));
        return;
    default: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
        const int size = sqlite3_value_bytes(v);
        sqlite3_result_double(context, bytes ? LeadingNumber(std::string_view(bytes, size)) : 0.0);
    }
    }
}

}  // namespace

int RegisterValFunction(sqlite3* db) {
    return sqlite3_create_function_v2(db, "val", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, ValFunction, nullptr, nullptr, nullptr);
}

}  // namespace vm

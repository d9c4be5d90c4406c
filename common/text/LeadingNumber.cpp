/*
 * Reads numbers from the start of texts in two ways. LeadingInteger and SeatIsOdd look only at
 * leading decimal digits. LeadingNumber copies the sign, digits, point and exponent into a clean
 * text without blanks and parses that with from_chars.
 */
#include "common/text/LeadingNumber.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string>

namespace vm {

int LeadingInteger(std::string_view text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value never gets past about ten times INT_MAX and the long
        // long cannot overflow; "99999999999" returns INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

bool SeatIsOdd(std::string_view seat) {
    std::size_t digits = 0;
    while (digits < seat.size() && seat[digits] >= '0' && seat[digits] <= '9') ++digits;
    // Only the last leading digit decides: in "13abc" the digits end in 3, so it is odd.
    return digits > 0 && (seat[digits - 1] - '0') % 2 == 1;
}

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
        // Blanks are skipped before, between and after digits, so " 1 615 198th" gathers
        // "1615198".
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
        // The mantissa needs digits on at least one side of the point: ".5" and "12." have them,
        // "." alone does not.
        mantissa = digits() || mantissa;
    }
    if (!mantissa) return 0.0;
    // D is accepted like E but written as e, the only exponent mark from_chars reads.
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
    // clean holds at least one digit here, because a text with no mantissa has already returned,
    // so back() has a character to read.
    if (clean.back() == '.') clean.pop_back();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the closest representable value.
        return std::strtod(clean.c_str(), nullptr);
    }
    // Any other parse failure reads as 0.
    return ec == std::errc() ? value : 0.0;
}

}  // namespace vm

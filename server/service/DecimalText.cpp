/*
 * Reads the leading decimal digits of a text as an int, and judges seat parity from them.
 */
#include "server/service/DecimalText.h"

#include <climits>

namespace vm {

int LeadingInteger(std::string_view text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Checked after every digit, so the value stays below INT_MAX*10+9 before it is capped.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

bool SeatIsOdd(std::string_view seat) {
    std::size_t digits = 0;
    while (digits < seat.size() && seat[digits] >= '0' && seat[digits] <= '9') ++digits;
    return digits > 0 && (seat[digits - 1] - '0') % 2 == 1;
}

}  // namespace vm

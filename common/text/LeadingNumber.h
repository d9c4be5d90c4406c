// Numbers read from the start of a text: counts and the time limit typed in
// boxes, seat numbers, points and scores stored as text.
//
// Two readings, for two meanings:
//  - LeadingInteger: the leading decimal digits only (no sign, no blanks, no
//    decimals): a count, a number of minutes or seconds, a seat number.
//  - LeadingNumber: the number as the database function val() reads it (sign,
//    decimals, exponent, blanks inside): points and scores.
#pragma once

#include <string_view>

namespace vm {

// A decimal integer read from the leading digits of a text; 0 when the text
// does not begin with a digit. Values too large for an int read as INT_MAX.
int LeadingInteger(std::string_view text);

// True when a seat number is odd by its leading digits. A text without
// leading digits (also an empty one) counts as even.
bool SeatIsOdd(std::string_view seat);

// Reads the number at the start of `text`: optional sign, digits, optional
// decimal point and digits, optional exponent (E or D). Blanks, tabs and line
// feeds inside the number are skipped; reading stops at the first other
// character. 0 when the text does not start with a number ("12abc" -> 12,
// "abc" -> 0, " 85.5" -> 85.5).
double LeadingNumber(std::string_view text);

}  // namespace vm

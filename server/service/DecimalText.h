// Numbers typed as text: counts, the time limit, seat numbers.
#pragma once

#include <string_view>

namespace vm {

// A decimal integer read from the leading digits of a text; 0 when the text
// does not begin with a digit. Values too large for an int read as INT_MAX.
int LeadingInteger(std::string_view text);

// True when a seat number is odd by its leading digits. A text without
// leading digits (also an empty one) counts as even.
bool SeatIsOdd(std::string_view seat);

}  // namespace vm

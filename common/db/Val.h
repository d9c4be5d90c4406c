// The leading number of a text, as the database function val() reads it.
#pragma once

#include <string_view>

struct sqlite3;

namespace vm {

// Reads the number at the start of `text`: optional sign, digits, optional
// decimal point and digits, optional exponent (E or D). Blanks, tabs and line
// feeds inside the number are skipped; reading stops at the first other
// character. 0 when the text does not start with a number ("12abc" -> 12,
// "abc" -> 0, " 85.5" -> 85.5).
double LeadingNumber(std::string_view text);

// Registers val(x) on a connection: null stays null, numbers stay as they
// are, a text gives its leading number. Returns an SQLite result code.
int RegisterValFunction(sqlite3* db);

}  // namespace vm

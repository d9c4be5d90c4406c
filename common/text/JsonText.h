// Texts written into JSON (the report of exam-load, the workbooks the tests
// have written).
#pragma once

#include <string>
#include <string_view>

namespace vm {

// The text as a JSON string, quotes included: '"' and '\' escaped, line
// feed, carriage return and tab as \n, \r, \t, other control characters as
// \u00XX; everything else (UTF-8 included) as it is.
std::string JsonString(std::string_view text);

}  // namespace vm

// Width of a text in a fixed-width grid, as a spreadsheet column counts it:
// one unit per character, two for a wide East Asian character (Han, kana,
// Hangul, full-width forms).
#pragma once

#include <cstddef>
#include <string_view>

namespace vm::scores {

// True for code points that take two columns.
bool IsWideCodePoint(char32_t cp);

// Display width of a UTF-8 text. A malformed byte counts as one column.
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace vm::scores

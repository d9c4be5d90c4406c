// Formatting helpers shared by the server and the client.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace vm {

// Score text of a hand-in: one decimal ("%.1f"), cut at the point when the
// decimal is "0": 85 -> "85", 85.5 -> "85.5", 0 -> "0".
std::string FormatScore(double total);

// Seconds as "%02d:%02d:%02d" (hours, minutes, seconds); hours grow past 99
// when needed. A negative count has no meaning and is shown as "00:00:00".
std::string FormatSeconds(long long seconds);

// Local date and time as "%Y-%m-%d %H:%M:%S", e.g. "2020-08-02 10:31:07"
// (the hand-in time of a hand-in request).
std::string FormatLocalDateTime(std::time_t when);

// Number of characters (code points) of a UTF-8 text. Bytes of a malformed
// sequence count one character each lead byte.
std::size_t Utf8CharCount(std::string_view utf8);

}  // namespace vm

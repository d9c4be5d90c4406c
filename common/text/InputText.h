// Values that arrive as text: a number in the leading digits of a text (the
// time limit of a login answer), and the server address as the examinee
// types it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vm {

// The leading decimal digits of a text as a number; 0 when there are none.
// Digits beyond what a long long holds are not read.
long long LeadingDigitsValue(std::string_view text);

// A dotted IPv4 address "a.b.c.d" (four decimal parts of 1 to 3 digits, each
// 0 to 255, nothing else) as a 32-bit number in host byte order, the first
// part in the highest byte. std::nullopt for anything else, also for a blank
// or incomplete address.
std::optional<std::uint32_t> ParseIPv4(std::string_view dotted);

}  // namespace vm

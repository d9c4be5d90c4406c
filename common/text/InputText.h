// The server address as the examinee types it. (Numbers at the start of a
// text, such as the time limit of a login answer, are read by
// common/text/LeadingNumber.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vm {

// A dotted IPv4 address "a.b.c.d" (four decimal parts of 1 to 3 digits, each
// 0 to 255, nothing else) as a 32-bit number in host byte order, the first
// part in the highest byte. std::nullopt for anything else, also for a blank
// or incomplete address.
std::optional<std::uint32_t> ParseIPv4(std::string_view dotted);

}  // namespace vm

// Conversion between the programs' UTF-8 text and the bytes on the wire.
//
// Inside both programs every text is UTF-8. On the wire (and wherever a peer
// expects the Chinese system code page) texts are GB18030: byte-identical to
// GBK for every GBK character, and able to carry every other Unicode
// character too, so nothing is lost on the way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

// UTF-8 -> GB18030. std::nullopt when the input is not valid UTF-8.
std::optional<std::string> Utf8ToWire(std::string_view utf8);

// GB18030 -> UTF-8. std::nullopt when the bytes are not valid GB18030
// (a stray byte, a lead byte without its trail, a cut-off sequence).
std::optional<std::string> WireToUtf8(std::string_view bytes);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Length in bytes of the GB18030 character that starts at bytes[pos]:
// 1 for a single byte, 2 for lead 0x81-0xFE + trail 0x40-0x7E/0x80-0xFE,
// 4 for 0x81-0xFE 0x30-0x39 0x81-0xFE 0x30-0x39. A byte that starts no
// complete character counts as 1. pos must be < bytes.size().
std::size_t WireCharLength(std::string_view bytes, std::size_t pos);

// Position of the first single-byte character `sep` at or after `from`,
// walking the bytes character by character so that the trail byte of a
// double-byte character (for example 0x7C, which is "|") or a byte inside a
// four-byte sequence is never taken for the separator. `from` must be the
// start of a character. std::string_view::npos when there is none.
std::size_t FindWireChar(std::string_view bytes, char sep, std::size_t from = 0);

}  // namespace vm

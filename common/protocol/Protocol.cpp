/*
 * Encodes and decodes the 4-byte little-endian header and tells whether a request code is known.
 */
#include "common/protocol/Protocol.h"

namespace vm::proto {
namespace {

std::uint16_t ReadU16(std::string_view bytes, std::size_t at) {
    // The low byte comes first. The unsigned char casts stop bytes above 0x7F from sign-extending.
    // For example, bytes 66 00 give 102.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

}  // namespace

bool IsKnownRequestCode(std::uint16_t code) {
    return code == kRequestLogin || code == kRequestLoginConfirm || code == kRequestStart ||
           code == kRequestHandIn || code == kRequestEnded;
}

std::string EncodeHeader(std::uint16_t type, std::uint16_t length) {
    // For example, type 103 with length 65535 gives 67 00 FF FF.
    return std::string{static_cast<char>(type & 0xFF), static_cast<char>(type >> 8),
                       static_cast<char>(length & 0xFF), static_cast<char>(length >> 8)};
}

std::optional<Header> DecodeHeader(std::string_view bytes) {
    // Only the first four bytes are read; any payload after them is ignored.
    if (bytes.size() < kHeaderSize) return std::nullopt;
    return Header{ReadU16(bytes, 0), ReadU16(bytes, 2)};
}

}  // namespace vm::proto

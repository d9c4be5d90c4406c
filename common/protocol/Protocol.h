// Message framing between the examinee program and the exam service.
//
// Every message is a 4-byte header (type, payload length; both unsigned
// 16-bit little-endian) followed by the payload. Texts in payloads are
// GB18030 bytes without a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vm::proto {

inline constexpr std::uint16_t kServicePort = 5561;

// Message types.
inline constexpr std::uint16_t kHeartbeat = 100;      // client -> server, no payload
inline constexpr std::uint16_t kClientRequest = 101;  // client -> server, code + text
inline constexpr std::uint16_t kLoginAnswer = 102;    // server -> client, one text
inline constexpr std::uint16_t kPaperMessage = 103;   // server -> client, the paper text

// Request codes of a client request (4 is not used).
inline constexpr std::uint16_t kRequestLogin = 0;
inline constexpr std::uint16_t kRequestLoginConfirm = 1;
inline constexpr std::uint16_t kRequestStart = 2;
inline constexpr std::uint16_t kRequestHandIn = 3;
inline constexpr std::uint16_t kRequestEnded = 5;

inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t kRequestCodeSize = 2;
// The exam service's receive area: the largest client request payload it reads.
inline constexpr std::size_t kServerPayloadLimit = 128;
// The largest request text a client sends (its 64-byte send buffer).
inline constexpr std::size_t kMaxRequestTextBytes = 58;
// The largest text the 16-bit length field can describe.
inline constexpr std::size_t kMaxTextBytes = 65535;

struct Header {
    std::uint16_t type = 0;
    std::uint16_t length = 0;  // payload bytes after the header
};

bool IsKnownRequestCode(std::uint16_t code);

// The 4 header bytes.
std::string EncodeHeader(std::uint16_t type, std::uint16_t length);
// Reads the first 4 bytes; std::nullopt when fewer than 4 are given.
std::optional<Header> DecodeHeader(std::string_view bytes);

}  // namespace vm::proto

/*
 * Builds heartbeats and client requests, which are type 101 with a two-byte little-endian code and
 * an optional text, and reads request payloads on the service side. The text-bearing builders
 * compose UTF-8 text, and CheckedRequest converts it and limits it to kMaxRequestTextBytes wire
 * bytes. ParseRequest returns the raw wire text. SplitLoginText and SplitHandInText then decode
 * that text and split it at "|".
 */
#include "common/protocol/Requests.h"

#include "common/text/TextFormat.h"
#include "common/text/WireCodec.h"

namespace vm::proto {
namespace {

std::string Code(std::uint16_t code) {
    return std::string{static_cast<char>(code & 0xFF), static_cast<char>(code >> 8)};
}

std::string EmptyRequest(std::uint16_t code) {
    // The payload is only the code, so the length is 2. The start request comes out as 65 00 02 00
    // 02 00.
    return EncodeHeader(kClientRequest, kRequestCodeSize) + Code(code);
}

Result<std::string> CheckedRequest(std::uint16_t code, std::string_view utf8Text, const char* what) {
    auto wire = Utf8ToWire(utf8Text);
    if (!wire) return Fail(std::string(what) + "含有无法识别的字符");
    // 4 header bytes, 2 code bytes and at most 58 text bytes make at most 64, the client's send
    // buffer.
    if (wire->size() > kMaxRequestTextBytes) {
        return Fail(std::string(what) + "过长：共 " + std::to_string(wire->size()) + " 字节，最多 " +
                    std::to_string(kMaxRequestTextBytes) + " 字节");
    }
    // The length covers the code and the text; the check above keeps it within 60, so the cast
    // cannot truncate.
    return EncodeHeader(kClientRequest, static_cast<std::uint16_t>(kRequestCodeSize + wire->size())) +
           Code(code) + *wire;
}

Result<std::string> DecodeText(std::string_view wireText, const char* what) {
    auto utf8 = WireToUtf8(wireText);
    if (!utf8) return Fail(std::string(what) + "含有无法识别的字符");
    return std::move(*utf8);
}

}  // namespace

std::string BuildHeartbeat() { return EncodeHeader(kHeartbeat, 0); }

std::string BuildStartRequest() { return EmptyRequest(kRequestStart); }

std::string BuildEndedRequest() { return EmptyRequest(kRequestEnded); }

Result<std::string> BuildRequest(std::uint16_t code, std::string_view utf8Text) {
    return CheckedRequest(code, utf8Text, "请求内容");
}

Result<std::string> BuildLoginRequest(std::string_view seat, std::string_view name) {
    std::string text;
    text.reserve(seat.size() + 1 + name.size());
    text.append(seat).append("|").append(name);
    return CheckedRequest(kRequestLogin, text, "座位号和考生名");
}

Result<std::string> BuildLoginConfirmation(std::string_view loginRequest) {
    auto header = DecodeHeader(loginRequest);
    // Accepted only as one whole login request: type 101, at least the code, an exact total length
    // and code 0.
    if (!header || header->type != kClientRequest || header->length < kRequestCodeSize ||
        loginRequest.size() != kHeaderSize + header->length ||
        loginRequest.substr(kHeaderSize, kRequestCodeSize) != Code(kRequestLogin)) {
        return Fail("不是登录请求");
    }
    // The confirmation keeps the request's payload length but replaces the text with zeros. For
    // example, a request with 10 text bytes (length 12) gives length 12, code 01 00 and 10 zero
    // bytes.
    std::string message = EncodeHeader(kClientRequest, header->length) + Code(kRequestLoginConfirm);
    message.append(header->length - kRequestCodeSize, '\0');
    return message;
}

Result<std::string> BuildHandIn(std::string_view seat, double score, long long secondsUsed,
                                std::string_view handInTime) {
    std::string text;
    text.append(seat).append("|").append(FormatScore(score)).append("|");
    text.append(std::to_string(secondsUsed)).append("|").append(handInTime);
    return CheckedRequest(kRequestHandIn, text, "交卷信息");
}

Result<Request> ParseRequest(std::string_view payload) {
    if (payload.size() < kRequestCodeSize) return Fail("请求缺少请求码");
    Request request;
    request.code = static_cast<std::uint16_t>(static_cast<unsigned char>(payload[0]) |
                                              (static_cast<unsigned char>(payload[1]) << 8));
    std::string_view text = payload.substr(kRequestCodeSize);
    // The text stops at the first zero byte, so a zero-padded confirmation reads as an empty text.
    // With no zero, substr(0, npos) keeps the whole text.
    text = text.substr(0, text.find('\0'));
    request.wireText.assign(text);
    return request;
}

Result<LoginText> SplitLoginText(std::string_view wireText) {
    auto text = DecodeText(wireText, "登录信息");
    if (!text) return Fail(text.error());
    LoginText login;
    auto bar = text->find('|');  // UTF-8 never has "|" inside a character
    // Without a "|", the whole text becomes the name and the seat stays empty.
    if (bar == std::string::npos) {
        login.name = std::move(*text);
    } else {
        login.seat = text->substr(0, bar);
        login.name = text->substr(bar + 1);
    }
    return login;
}

Result<HandInText> SplitHandInText(std::string_view wireText) {
    auto text = DecodeText(wireText, "交卷信息");
    if (!text) return Fail(text.error());
    std::size_t bars[3];
    std::size_t from = 0;
    // Finds the first three bars in turn; any later bars stay inside the time field.
    for (auto& bar : bars) {
        bar = text->find('|', from);
        if (bar == std::string::npos) return Fail("交卷信息不完整");
        from = bar + 1;
    }
    HandInText handIn;
    handIn.seat = text->substr(0, bars[0]);
    // Field lengths are the gaps between bars. For "12|95.5|600|t" the bars are at 2, 7 and 11, so
    // the score is substr(3, 4) = "95.5" and the seconds are substr(8, 3) = "600".
    handIn.score = text->substr(bars[0] + 1, bars[1] - bars[0] - 1);
    handIn.seconds = text->substr(bars[1] + 1, bars[2] - bars[1] - 1);
    handIn.time = text->substr(bars[2] + 1);
    return handIn;
}

}  // namespace vm::proto

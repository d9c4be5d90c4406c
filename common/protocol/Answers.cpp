/*
 * Builds the messages the exam service sends and reads the login answer. Each builder goes through
 * CheckedText, which converts UTF-8 to the wire encoding and refuses text that cannot be converted
 * or that exceeds kMaxTextBytes. It then prepends a header whose length is the converted size.
 * ParseLoginAnswer converts the payload back to UTF-8 and splits it at the first "|".
 */
#include "common/protocol/Answers.h"

#include "common/text/WireCodec.h"

namespace vm::proto {

std::string LoginSettingsText(std::string_view timeLimit, std::string_view examName) {
    std::string text;
    // The extra byte is for the "|" separator.
    text.reserve(timeLimit.size() + 1 + examName.size());
    text.append(timeLimit).append("|").append(examName);
    return text;
}

namespace {

Result<std::string> CheckedText(std::uint16_t type, std::string_view utf8Text, const char* what) {
    auto wire = Utf8ToWire(utf8Text);
    if (!wire) return Fail(std::string(what) + "含有无法识别的字符");
    // The check uses the converted size, since the 16-bit length field counts wire bytes; it also
    // makes the cast below lossless.
    if (wire->size() > kMaxTextBytes) {
        return Fail(std::string(what) + "过长：共 " + std::to_string(wire->size()) + " 字节，最多 " +
                    std::to_string(kMaxTextBytes) + " 字节");
    }
    return EncodeHeader(type, static_cast<std::uint16_t>(wire->size())) + *wire;
}

}  // namespace

Result<std::string> BuildTextMessage(std::uint16_t type, std::string_view utf8Text) {
    return CheckedText(type, utf8Text, "发送内容");
}

Result<std::string> BuildLoginAnswer(std::string_view utf8Text) {
    return CheckedText(kLoginAnswer, utf8Text, "登录应答");
}

Result<std::string> BuildPaperMessage(std::string_view utf8PaperText) {
    return CheckedText(kPaperMessage, utf8PaperText, "试卷");
}

Result<LoginAnswer> ParseLoginAnswer(std::string_view payload) {
    auto text = WireToUtf8(payload);
    if (!text) return Fail("登录应答含有无法识别的字符");
    LoginAnswer answer;
    // Searching the converted text, not the raw payload, means a double-byte character whose trail
    // byte is 0x7C is never taken for the separator.
    auto bar = text->find('|');  // UTF-8 never has "|" inside a character
    if (bar == std::string::npos) {
        // With no "|", the answer is a refusal and the whole text is its message.
        answer.refused = true;
        answer.refusal = std::move(*text);
    } else {
        answer.timeLimit = text->substr(0, bar);
        answer.examName = text->substr(bar + 1);
    }
    return answer;
}

}  // namespace vm::proto

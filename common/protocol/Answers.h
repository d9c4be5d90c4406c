// Messages the exam service sends: the login answer and the paper message.
#pragma once

#include <string>
#include <string_view>

#include "common/protocol/Protocol.h"
#include "common/protocol/Result.h"

namespace vm::proto {

// The four refusals of a login answer (none contains "|").
inline constexpr std::string_view kRefusalWrongSeatOrName = "座位号或考生名错误，登录失败！";
inline constexpr std::string_view kRefusalAlreadyLoggedIn = "此座位号已登录，不能重复登录！";
inline constexpr std::string_view kRefusalExamDone = "已完成考试，不能再登录！";
inline constexpr std::string_view kRefusalDisconnected = "已断线！请报告管理员，等待恢复考试。";

// The accepting answer's text: time limit + "|" + exam name.
std::string LoginSettingsText(std::string_view timeLimit, std::string_view examName);

// A text message of the exam service (type 102 or 103): header and the text
// in GB18030. Refused (never cut) when the text is not valid UTF-8 or is
// longer than kMaxTextBytes on the wire.
Result<std::string> BuildTextMessage(std::uint16_t type, std::string_view utf8Text);
Result<std::string> BuildLoginAnswer(std::string_view utf8Text);
Result<std::string> BuildPaperMessage(std::string_view utf8PaperText);

struct LoginAnswer {
    bool refused = false;
    std::string refusal;    // the whole text of a refusal
    std::string timeLimit;  // minutes, as the administrator typed them
    std::string examName;   // everything after the first "|"; may be empty or hold "|"
};

// Reads a login answer payload: a refusal when it holds no "|", otherwise the
// time limit and the exam name split at the first "|". Fails when the
// payload is not valid GB18030.
Result<LoginAnswer> ParseLoginAnswer(std::string_view payload);

}  // namespace vm::proto

// Messages the examinee program sends, and how the exam service reads them.
//
// Builders take UTF-8 text and return the exact bytes to send (header and
// payload). Readers take wire bytes and return UTF-8 text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/protocol/Protocol.h"
#include "common/protocol/Result.h"

namespace vm::proto {

// 64 00 00 00.
std::string BuildHeartbeat();

// A client request with its code and text. Refused (nothing cut) when the
// text is not valid UTF-8 or is longer than kMaxRequestTextBytes on the wire.
Result<std::string> BuildRequest(std::uint16_t code, std::string_view utf8Text);

// Code 0 with seat + "|" + name.
Result<std::string> BuildLoginRequest(std::string_view seat, std::string_view name);

// Code 1, padded with zero bytes to the payload length of the login request
// it confirms (the whole message as built by BuildLoginRequest).
Result<std::string> BuildLoginConfirmation(std::string_view loginRequest);

// 65 00 02 00 02 00.
std::string BuildStartRequest();
// 65 00 02 00 05 00.
std::string BuildEndedRequest();

// Code 3 with seat | score | seconds used | hand-in time, the score as
// FormatScore makes it and the seconds as a plain decimal number.
Result<std::string> BuildHandIn(std::string_view seat, double score, long long secondsUsed,
                                std::string_view handInTime);

struct Request {
    std::uint16_t code = 0;
    // The request text as received: the bytes after the code, up to the end
    // of the payload or the first zero byte. Still GB18030.
    std::string wireText;
};

// Reads the payload of a client request. Fails when it is shorter than the
// 2-byte request code. The code is not checked (see IsKnownRequestCode).
Result<Request> ParseRequest(std::string_view payload);

struct LoginText {
    std::string seat;  // before the first "|"; empty when there is none
    std::string name;  // after the first "|"; the whole text when there is none
};

// Splits a login text (GB18030). Fails when it is not valid GB18030.
Result<LoginText> SplitLoginText(std::string_view wireText);

struct HandInText {
    std::string seat;
    std::string score;
    std::string seconds;
    std::string time;  // everything after the third "|"
};

// Splits a hand-in text (GB18030) at its first three "|". Fails when it is
// not valid GB18030 or has fewer than three "|".
Result<HandInText> SplitHandInText(std::string_view wireText);

}  // namespace vm::proto

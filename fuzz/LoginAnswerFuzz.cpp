// The examinee program's reading of the login answer.
//
// Properties: an answer is a refusal exactly when it holds no "|"; the time
// limit never holds "|"; and the parts put back together give exactly the
// bytes that were received.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/protocol/Answers.h"
#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto answer = vm::proto::ParseLoginAnswer(payload);
    if (!answer) {
        FUZZ_CHECK(!vm::WireToUtf8(payload).has_value());
        return 0;
    }
    std::string text;
    if (answer->refused) {
        FUZZ_CHECK(answer->refusal.find('|') == std::string::npos);
        FUZZ_CHECK(answer->timeLimit.empty() && answer->examName.empty());
        text = answer->refusal;
    } else {
        FUZZ_CHECK(answer->refusal.empty());
        FUZZ_CHECK(answer->timeLimit.find('|') == std::string::npos);
        text = vm::proto::LoginSettingsText(answer->timeLimit, answer->examName);
    }
    const auto wire = vm::Utf8ToWire(text);
    FUZZ_CHECK(wire.has_value());
    FUZZ_CHECK(*wire == payload);
    return 0;
}

// The exam service's reading of a client request payload: the request code,
// the request text, and the two texts it splits (login, hand-in), then the
// numbers it reads from them.
//
// Properties: a payload shorter than the code is refused; the text is the
// payload after the code up to the first zero byte; a split login or
// hand-in text gives back exactly the text it came from when it is joined
// again, and its leading parts hold no "|".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/protocol/Requests.h"
#include "common/text/LeadingNumber.h"
#include "common/text/TextFormat.h"
#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    const auto request = vm::proto::ParseRequest(payload);
    if (size < 2) {
        FUZZ_CHECK(!request.ok());
        return 0;
    }
    FUZZ_CHECK(request.ok());
    FUZZ_CHECK(request->code == (data[0] | (data[1] << 8)));
    const std::string& text = request->wireText;
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(payload.substr(2, text.size()) == text);
    FUZZ_CHECK(size == 2 + text.size() || data[2 + text.size()] == 0);

    const auto utf8 = vm::WireToUtf8(text);
    const auto login = vm::proto::SplitLoginText(text);
    FUZZ_CHECK(login.ok() == utf8.has_value());
    if (login) {
        FUZZ_CHECK(login->seat.find('|') == std::string::npos);
        const bool hasBar = utf8->find('|') != std::string::npos;
        FUZZ_CHECK((hasBar ? login->seat + "|" + login->name : login->name) == *utf8);
        vm::LeadingInteger(login->seat);
        vm::SeatIsOdd(login->seat);
    }
    const auto handIn = vm::proto::SplitHandInText(text);
    if (handIn) {
        for (const std::string* part : {&handIn->seat, &handIn->score, &handIn->seconds})
            FUZZ_CHECK(part->find('|') == std::string::npos);
        FUZZ_CHECK(handIn->seat + "|" + handIn->score + "|" + handIn->seconds + "|" + handIn->time ==
                   *utf8);
        const int seconds = vm::LeadingInteger(handIn->seconds);
        FUZZ_CHECK(seconds >= 0);
        const std::string used = vm::FormatSeconds(seconds);
        FUZZ_CHECK(used.size() >= 8);
    }
    return 0;
}

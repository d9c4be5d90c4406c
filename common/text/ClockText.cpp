#include "common/text/ClockText.h"

#include "common/text/TextFormat.h"

namespace vm {

std::string ClockText(std::time_t when) {
    // "YYYY-MM-DD hh:mm:ss" with the date's units put in.
    const std::string t = FormatLocalDateTime(when);
    if (t.size() < 19) return t;
    return t.substr(0, 4) + "年" + t.substr(5, 2) + "月" + t.substr(8, 2) + "日　" + t.substr(11);
}

std::string CountdownText(long long remainingSeconds) {
    return "倒计时：" + FormatSeconds(remainingSeconds);
}

}  // namespace vm

// The clock and countdown lines of the exam window.
#pragma once

#include <ctime>
#include <string>

namespace vm {

// The clock: "%Y年%m月%d日　%H:%M:%S" of the local time (an ideographic
// space between date and time).
std::string ClockText(std::time_t when);

// "倒计时：hh:mm:ss" of the remaining seconds (a negative count shows zero).
std::string CountdownText(long long remainingSeconds);

}  // namespace vm

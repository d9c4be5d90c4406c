/*
 * Formats scores, durations, local times and character counts using snprintf and strftime with
 * fixed stack buffers.
 */
#include "common/text/TextFormat.h"

#include <cstdio>

namespace vm {

std::string FormatScore(double total) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.1f", total);
    if (n < 0) return {};
    // snprintf returns the length it wanted, which can exceed the buffer; only the bytes actually
    // written are kept.
    std::string text(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                                     : sizeof buf - 1);
    auto point = text.find('.');
    // Only a "0" right after the point is cut; 99.96 prints as "100.0" and becomes "100".
    if (point != std::string::npos && point + 1 < text.size() && text[point + 1] == '0')
        text.resize(point);
    return text;
}

std::string FormatSeconds(long long seconds) {
    if (seconds < 0) seconds = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60,
                  seconds % 60);
    return buf;
}

std::string FormatLocalDateTime(std::time_t when) {
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &when);
#else
    localtime_r(&when, &tm);
#endif
    char buf[64];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buf, n);
}

std::size_t Utf8CharCount(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char b : utf8) {
        // Counts every byte that is not a continuation byte (10xxxxxx); "张" is three bytes with
        // one lead, so it counts as 1.
        if ((b & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace vm

#include "server/scores/DisplayWidth.h"

namespace vm::scores {

bool IsWideCodePoint(char32_t cp) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   // Hangul Jamo initials
        {0x2E80, 0x303E},   // CJK radicals, Kangxi, CJK symbols and punctuation
        {0x3041, 0x33FF},   // kana, Bopomofo, Hangul compatibility, CJK compatibility
        {0x3400, 0x4DBF},   // CJK extension A
        {0x4E00, 0x9FFF},   // CJK unified ideographs
        {0xA000, 0xA4CF},   // Yi
        {0xAC00, 0xD7A3},   // Hangul syllables
        {0xF900, 0xFAFF},   // CJK compatibility ideographs
        {0xFE30, 0xFE4F},   // CJK compatibility forms
        {0xFF00, 0xFF60},   // full-width forms
        {0xFFE0, 0xFFE6},   // full-width signs
        {0x20000, 0x3FFFD}, // CJK extensions B and later
    };
    for (const Range& r : kWide) {
        if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
}

std::size_t DisplayWidth(std::string_view s) {
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t length = 1;
        char32_t cp = lead;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
        }
        bool valid = i + length <= s.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            width += 1;
            i += 1;
            continue;
        }
        width += IsWideCodePoint(cp) ? 2 : 1;
        i += length;
    }
    return width;
}

}  // namespace vm::scores

// The programs' UTF-8 text (typed, imported from a workbook) onto the wire
// as GB18030.
//
// Properties: valid UTF-8 is converted, and converted back it is exactly the
// text that went in (no character is lost); anything else is refused, never
// cut. The one exception: GB18030-2022 (glibc 2.36) gives 24 private-use
// characters (U+E78D..U+E796, U+E816.. U+E864) no code any more, so a text
// holding one is refused; without its private-use characters it converts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"

namespace {

// The text without its characters of the private-use area U+E000..U+F8FF
// (three bytes EE 80 80 .. EF A3 BF in UTF-8). The text is valid UTF-8.
std::string WithoutPrivateUse(std::string_view text) {
    std::string rest;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const auto b1 = n == 3 ? static_cast<unsigned char>(text[i + 1]) : 0;
        const bool privateUse = n == 3 && (b == 0xEE || (b == 0xEF && b1 <= 0xA3));
        if (!privateUse) rest.append(text.substr(i, n));
        i += n;
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = vm::IsValidUtf8(text);
    const auto wire = vm::Utf8ToWire(text);
    if (!valid) FUZZ_CHECK(!wire.has_value());
    if (valid && !wire) {
        const std::string rest = WithoutPrivateUse(text);
        FUZZ_CHECK(rest.size() < text.size());
        FUZZ_CHECK(vm::Utf8ToWire(rest).has_value());
    }
    if (!wire) return 0;
    const auto back = vm::WireToUtf8(*wire);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == text);
    return 0;
}

// GB18030 bytes from the network into the programs' UTF-8, and the separator
// search that walks the wire text character by character.
//
// Properties: what comes out is valid UTF-8 and goes back to exactly the
// bytes that came in; a separator found by the character walk is one that a
// search of the decoded text finds at the same place in the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The character walk never runs past the end and always moves on.
    std::size_t steps = 0;
    for (std::size_t i = 0; i < bytes.size(); ++steps) {
        const std::size_t n = vm::WireCharLength(bytes, i);
        FUZZ_CHECK(n >= 1 && n <= bytes.size() - i);
        i += n;
    }
    FUZZ_CHECK(steps <= bytes.size());

    const auto utf8 = vm::WireToUtf8(bytes);
    if (!utf8) return 0;
    FUZZ_CHECK(vm::IsValidUtf8(*utf8));
    const auto back = vm::Utf8ToWire(*utf8);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == bytes);

    // In a valid wire text the walk finds "|" exactly where the text has it:
    // the bytes before it decode to the text before it.
    const std::size_t wireBar = vm::FindWireChar(bytes, '|');
    const std::size_t textBar = utf8->find('|');
    FUZZ_CHECK((wireBar == std::string_view::npos) == (textBar == std::string::npos));
    if (wireBar != std::string_view::npos) {
        const auto before = vm::WireToUtf8(bytes.substr(0, wireBar));
        FUZZ_CHECK(before.has_value());
        FUZZ_CHECK(*before == utf8->substr(0, textBar));
    }
    return 0;
}

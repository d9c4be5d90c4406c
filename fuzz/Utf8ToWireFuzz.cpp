// The programs' UTF-8 text (typed, imported from a workbook) onto the wire
// as GB18030.
//
// Properties: valid UTF-8 is always converted, and converted back it is
// exactly the text that went in (no character is lost); anything else is
// refused, never cut.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text/WireCodec.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = vm::IsValidUtf8(text);
    const auto wire = vm::Utf8ToWire(text);
    FUZZ_CHECK(wire.has_value() == valid);
    if (!wire) return 0;
    const auto back = vm::WireToUtf8(*wire);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == text);
    return 0;
}

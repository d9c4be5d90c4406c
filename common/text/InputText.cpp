/*
 * Parses a dotted quad by hand, part by part, so that no sign, blank or extra character gets
 * through.
 */
#include "common/text/InputText.h"

namespace vm {

std::optional<std::uint32_t> ParseIPv4(std::string_view dotted) {
    std::uint32_t address = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= dotted.size() || dotted[pos] != '.') return std::nullopt;
            ++pos;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Stops after four digits, so a part that is too long is still seen and value cannot
        // overflow; "0004" reads four digits and is refused below.
        while (pos < dotted.size() && dotted[pos] >= '0' && dotted[pos] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(dotted[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        address = (address << 8) | value;
    }
    // Anything left after the fourth part, such as a trailing blank or ".5", makes the address
    // invalid.
    if (pos != dotted.size()) return std::nullopt;
    return address;
}

}  // namespace vm

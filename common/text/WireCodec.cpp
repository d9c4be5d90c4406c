/*
 * Converts between UTF-8 and GB18030 through iconv descriptors kept one per thread, and checks
 * UTF-8 on the UTF-8 side of each direction: before converting in Utf8ToWire and after converting
 * in WireToUtf8. Convert resets its descriptor, doubles the output buffer on E2BIG and ends with a
 * flush call. WireCharLength sorts GB18030 bytes by range alone. FindWireChar steps through whole
 * characters with it, so a separator value inside a multi-byte character is passed over.
 */
#include "common/text/WireCodec.h"

#include <iconv.h>

#include <cerrno>

namespace vm {
namespace {

// One conversion descriptor per direction and thread: iconv descriptors keep
// state and must not be shared between threads.
class Converter {
public:
    // A failed iconv_open leaves the (iconv_t)-1 value, which both the destructor and Convert
    // check.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Returns std::nullopt when the descriptor could not be opened, or when the input is invalid
    // or cut off.
    std::optional<std::string> Convert(std::string_view in) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        // Starts at twice the input size plus slack; resizing on E2BIG keeps the bytes already
        // written.
        std::string out(in.size() * 2 + 16, '\0');
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        std::size_t used = 0;
        // The first successful call consumes all input; a second call with null input then writes
        // out any held state before the loop ends.
        bool flushing = false;  // all input taken; write out what the converter holds
        for (;;) {
            char* outPtr = out.data() + used;
            std::size_t outLeft = out.size() - used;
            std::size_t rc = flushing ? iconv(cd_, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            // Recomputed from outLeft after every call, so output written before an E2BIG is kept
            // and the next call resumes there.
            used = out.size() - outLeft;
            if (rc == static_cast<std::size_t>(-1)) {
                if (errno != E2BIG) return std::nullopt;  // EILSEQ invalid, EINVAL cut off
                out.resize(out.size() * 2);
                continue;
            }
            // Breaks only after the flush call has also succeeded.
            if (flushing) break;
            flushing = true;
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

Converter& ToWire() {
    // Built on first use in each thread, so threads converting at once never share a descriptor.
    thread_local Converter c("GB18030", "UTF-8");
    return c;
}

Converter& FromWire() {
    thread_local Converter c("UTF-8", "GB18030");
    return c;
}

// GB18030 byte ranges: trail bytes of two-byte characters, lead bytes, and the digit bytes that
// are the second and fourth bytes of a four-byte character.
bool IsTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE); }
bool IsLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool IsDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }

}  // namespace

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        // 0x80 to 0xC1 and 0xF5 to 0xFF reach the else branch and are refused: stray continuation
        // bytes, starts of overlong two-byte forms, or starts of values above U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid, as in "ab\xE5\xBC".
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // For example, E0 80 AF decodes to 0x2F, below 0x800, so it is refused.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return false;  // overlong
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;                             // surrogate
        if (cp > 0x10FFFF) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> Utf8ToWire(std::string_view utf8) {
    // Validated first, so bad input yields std::nullopt without reaching iconv.
    if (!IsValidUtf8(utf8)) return std::nullopt;
    return ToWire().Convert(utf8);
}

std::optional<std::string> WireToUtf8(std::string_view bytes) {
    auto out = FromWire().Convert(bytes);
    // The converted text must also pass the UTF-8 check before it is returned.
    if (out && !IsValidUtf8(*out)) return std::nullopt;
    return out;
}

std::size_t WireCharLength(std::string_view bytes, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t left = bytes.size() - pos;
    // A byte that is not a lead byte, or a lead byte in the last position, is one byte.
    if (!IsLead(p[pos]) || left < 2) return 1;
    if (IsTrail(p[pos + 1])) return 2;
    // Four bytes need the whole digit-lead-digit pattern after the lead; "\x81\x30\x20\x30" fails
    // at the third byte and counts as 1.
    if (IsDigit(p[pos + 1]) && left >= 4 && IsLead(p[pos + 2]) && IsDigit(p[pos + 3])) return 4;
    return 1;
}

std::size_t FindWireChar(std::string_view bytes, char sep, std::size_t from) {
    // Steps by whole characters; in "12\x81\x7C|x" the 0x7C at index 3 is skipped and index 4 is
    // returned.
    for (std::size_t i = from; i < bytes.size(); i += WireCharLength(bytes, i)) {
        if (bytes[i] == sep) return i;
    }
    return std::string_view::npos;
}

}  // namespace vm

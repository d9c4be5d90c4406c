/*
 * Maps each character's start in the UTF-8 text to its start on the wire, so Advance can count the
 * position in wire bytes and Shown can cut the UTF-8 text at whole characters.
 */
#include "client/core/Marquee.h"

#include <algorithm>

#include "common/text/WireCodec.h"

namespace vm {

const char* const kMarqueeText =
    "Quorvane软件不需要专门的服务器，它纯净、绿色、小巧、免安装，组织考试简单方便，随机出题使考试更有效。";

Marquee::Marquee(const std::string& utf8Text) : text_(utf8Text) {
    int wire = 0;
    for (std::size_t i = 0; i < text_.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(text_[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        length = std::min(length, text_.size() - i);
        const auto bytes = Utf8ToWire(std::string_view(text_).substr(i, length));
        utf8Start_.push_back(static_cast<int>(i));
        wireStart_.push_back(wire);
        // A character the wire form cannot encode is counted as one byte.
        wire += bytes ? static_cast<int>(bytes->size()) : 1;
        i += length;
    }
    wireLength_ = wire;
}

bool Marquee::Advance(int boxWidth, int textWidth) {
    position_ += 2;
    const long long len = wireLength_;
    const long long width = textWidth > 0 ? textWidth : 1;
    // Example: box 200, text width 400, length 100 gives 200*100/400+100-4 = 146, so position 148
    // resets to 0.
    const long long limit = static_cast<long long>(boxWidth) * len / width + len - 4;
    if (position_ > limit) {
        position_ = 0;
        return true;
    }
    return false;
}

std::string Marquee::Shown() const {
    if (position_ > wireLength_) return text_ + std::string(position_ - wireLength_, ' ');
    // The characters that end within the first Position() bytes.
    std::size_t k = 0;
    // Example: three characters with wire starts 0, 2, 4 and position 3 stop at k = 1, so only the
    // first character shows.
    while (k < wireStart_.size()) {
        const int end = k + 1 < wireStart_.size() ? wireStart_[k + 1] : wireLength_;
        if (end > position_) break;
        ++k;
    }
    const std::size_t bytes = k < utf8Start_.size() ? static_cast<std::size_t>(utf8Start_[k]) : text_.size();
    return text_.substr(0, bytes);
}

}  // namespace vm

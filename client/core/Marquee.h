// The advertising line of the login window. It grows in from the right edge
// of its right-aligned box and then moves out to the left, two bytes of the
// text (as the wire carries it, GB18030) every 300 ms, and starts again once
// it has left the box. Cuts fall only between characters.
#pragma once

#include <string>
#include <vector>

namespace vm {

// The line the login window shows.
extern const char* const kMarqueeText;

class Marquee {
public:
    explicit Marquee(const std::string& utf8Text = kMarqueeText);

    // One tick: the position grows by 2; once it passes the point where the
    // text has left a box of `boxWidth` pixels (`textWidth`: the width of the
    // whole text in the marquee font), it is set back to 0. True when it was.
    bool Advance(int boxWidth, int textWidth);

    // The text for the right-aligned box at the present position: up to
    // Position() bytes of the text, whole characters only; once the whole
    // text is out, followed by one space per byte beyond its length.
    std::string Shown() const;

    int Position() const { return position_; }
    // Length of the text in bytes on the wire.
    int WireLength() const { return wireLength_; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    // For each character: its first byte in text_ and in the wire form.
    std::vector<int> utf8Start_;
    std::vector<int> wireStart_;
    int wireLength_ = 0;
    int position_ = 0;
};

}  // namespace vm

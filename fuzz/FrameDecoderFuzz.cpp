// The frame decoder against a byte stream from an untrusted peer, delivered in
// pieces of arbitrary sizes. The first byte chooses the payload limit (the
// exam service's or the client's) and how the rest is cut into pieces.
//
// Properties: however the stream is cut, the decoder hands out exactly the
// messages a one-pass reading of the whole stream finds, never a payload above
// its limit, fails exactly when a header announces more than the limit, and
// keeps exactly the bytes it has not handed out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol/FrameDecoder.h"
#include "fuzz/FuzzCheck.h"

using vm::proto::Frame;
using vm::proto::FrameDecoder;

namespace {

struct Reading {
    std::vector<Frame> frames;
    bool failed = false;
    std::size_t rest = 0;  // bytes after the last whole message
};

// One pass over the whole stream.
Reading ReadWhole(std::string_view stream, std::size_t limit) {
    Reading r;
    std::size_t at = 0;
    while (stream.size() - at >= 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(stream.data() + at);
        const std::uint16_t type = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
        const std::size_t length = static_cast<std::size_t>(p[2] | (p[3] << 8));
        if (length > limit) {
            r.failed = true;
            break;
        }
        if (stream.size() - at - 4 < length) break;
        r.frames.push_back({type, std::string(stream.substr(at + 4, length))});
        at += 4 + length;
    }
    r.rest = stream.size() - at;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t limit =
        (data[0] & 1) ? vm::proto::kServerPayloadLimit : vm::proto::kMaxTextBytes;
    std::uint32_t cut = data[0] >> 1;  // seed of the piece sizes
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const Reading expected = ReadWhole(stream, limit);

    FrameDecoder decoder(limit);
    std::vector<Frame> got;
    bool failed = false;
    std::size_t fed = 0;
    while (fed < stream.size()) {
        cut = cut * 1103515245u + 12345u;
        const std::size_t piece = 1 + (cut >> 16) % 37;
        decoder.Feed(stream.substr(fed, piece));
        fed += std::min(piece, stream.size() - fed);
        Frame frame;
        for (;;) {
            const auto status = decoder.Next(frame);
            if (status == FrameDecoder::Status::kFrame) {
                FUZZ_CHECK(frame.payload.size() <= limit);
                got.push_back(frame);
                continue;
            }
            if (status == FrameDecoder::Status::kError) {
                FUZZ_CHECK(decoder.Failed() && !decoder.Error().empty());
                failed = true;
            }
            break;
        }
        if (failed) break;
    }
    FUZZ_CHECK(failed == expected.failed);
    FUZZ_CHECK(got.size() == expected.frames.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        FUZZ_CHECK(got[i].type == expected.frames[i].type);
        FUZZ_CHECK(got[i].payload == expected.frames[i].payload);
    }
    if (!failed) FUZZ_CHECK(decoder.Pending() == expected.rest);
    // A failed decoder stays failed and takes nothing more.
    if (failed) {
        decoder.Feed("\x64\x00\x00\x00");
        Frame frame;
        FUZZ_CHECK(decoder.Next(frame) == FrameDecoder::Status::kError);
    }
    return 0;
}

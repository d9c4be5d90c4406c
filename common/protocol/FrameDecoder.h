// Cuts a TCP byte stream into whole messages.
//
// Bytes are fed in whatever pieces the socket delivers; a message comes out
// only once its header and its whole payload are there, and the bytes of the
// next message stay for the next one. A header announcing a payload above the
// limit stops the decoder with an error: the stream cannot be trusted after
// it, and the bytes are never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/protocol/Protocol.h"

namespace vm::proto {

struct Frame {
    std::uint16_t type = 0;
    std::string payload;
};

class FrameDecoder {
public:
    enum class Status { kNeedMore, kFrame, kError };

    // payloadLimit: the largest payload accepted (kServerPayloadLimit on the
    // exam service, kMaxTextBytes on the client).
    explicit FrameDecoder(std::size_t payloadLimit = kMaxTextBytes);

    // Adds received bytes. Ignored once the decoder has failed.
    void Feed(std::string_view bytes);

    // kFrame: `out` holds the next whole message. kNeedMore: more bytes are
    // needed. kError: the stream broke a rule; see Error(). Once failed, the
    // decoder stays failed.
    Status Next(Frame& out);

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // Bytes received but not yet handed out.
    std::size_t Pending() const { return buffer_.size() - start_; }

private:
    std::size_t limit_;
    std::string buffer_;
    std::size_t start_ = 0;  // first byte not yet handed out
    std::string error_;
};

}  // namespace vm::proto

/*
 * Keeps received bytes in one buffer and hands out frames by moving the offset start_ forward
 * instead of erasing each frame. Feed compacts the buffer before appending. Next decodes the
 * header at start_, checks the announced length against the limit, and advances start_ only past a
 * complete frame.
 */
#include "common/protocol/FrameDecoder.h"

namespace vm::proto {

FrameDecoder::FrameDecoder(std::size_t payloadLimit) : limit_(payloadLimit) {}

void FrameDecoder::Feed(std::string_view bytes) {
    if (Failed()) return;
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > 4096 && start_ * 2 > buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

FrameDecoder::Status FrameDecoder::Next(Frame& out) {
    if (Failed()) return Status::kError;
    std::string_view pending(buffer_);
    pending.remove_prefix(start_);
    auto header = DecodeHeader(pending);
    if (!header) return Status::kNeedMore;
    // The limit is checked as soon as the header is there, so an oversized length fails at once
    // instead of the decoder buffering toward it.
    if (header->length > limit_) {
        error_ = "报文长度 " + std::to_string(header->length) + " 字节超过上限 " +
                 std::to_string(limit_) + " 字节";
        return Status::kError;
    }
    // For a partial payload start_ stays put, and the same header is decoded again on the next
    // call.
    if (pending.size() < kHeaderSize + header->length) return Status::kNeedMore;
    out.type = header->type;
    out.payload.assign(pending.substr(kHeaderSize, header->length));
    start_ += kHeaderSize + header->length;
    return Status::kFrame;
}

}  // namespace vm::proto

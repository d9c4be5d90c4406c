/*
 * Checks that the frame decoder splits a byte stream into typed frames the same way however the
 * bytes arrive. Each test feeds encoded client messages to a FrameDecoder, pulls frames with Next
 * until it stops returning kFrame, and compares their types and payloads. A 4-byte little-endian
 * header of type and length comes before each payload. A length over the decoder's limit fails the
 * stream for good, and Pending reports bytes that are held but not yet returned.
 */
#include "common/protocol/FrameDecoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/protocol/Answers.h"
#include "common/protocol/Requests.h"

namespace vm::proto {
namespace {

// Collects every frame that is complete so far. It stops at the first status other than kFrame, so
// after a kNeedMore or kError the remaining bytes stay in the decoder.
std::vector<Frame> Drain(FrameDecoder& decoder) {
    std::vector<Frame> frames;
    Frame frame;
    while (decoder.Next(frame) == FrameDecoder::Status::kFrame) frames.push_back(frame);
    return frames;
}

// A conversation's worth of client messages, back to back.
std::string Stream() {
    // Five messages, 67 bytes in all: a 13-byte login whose name holds 亅 (trail byte 0x7C, the
    // separator), a 4-byte heartbeat, a 6-byte start, a 38-byte hand-in and a 6-byte ended
    // request.
    return *BuildLoginRequest("12", "亅三") + BuildHeartbeat() + BuildStartRequest() +
           *BuildHandIn("12", 85.5, 1834, "2020-08-02 10:31:07") + BuildEndedRequest();
}

TEST(FrameDecoder, AnyCuttingOfTheStreamGivesTheSameMessages) {
    const std::string stream = Stream();
    FrameDecoder whole(kServerPayloadLimit);
    whole.Feed(stream);
    // The reference result: the whole stream is fed at once, so no frame crosses a Feed call.
    const auto expected = Drain(whole);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(expected[0].type, kClientRequest);
    EXPECT_EQ(expected[0].payload, std::string("\0\0" "12|\x81\x7C\xC8\xFD", 9));
    EXPECT_EQ(expected[1].type, kHeartbeat);
    EXPECT_EQ(expected[1].payload, "");
    EXPECT_EQ(expected[4].payload, std::string("\x05\x00", 2));
    // The five frames used up every byte; nothing is left over.
    EXPECT_EQ(whole.Pending(), 0u);

    // Every piece size, from one byte at a time up to the whole stream.
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        FrameDecoder decoder(kServerPayloadLimit);
        std::vector<Frame> got;
        // Pieces of the given size start at offset 0, and the last one may be shorter: 67 bytes in
        // pieces of 10 ends with 7. Draining after each piece checks frames whose bytes were split
        // across Feed calls.
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            decoder.Feed(std::string_view(stream).substr(at, piece));
            for (auto& f : Drain(decoder)) got.push_back(std::move(f));
        }
        ASSERT_EQ(got.size(), expected.size()) << "piece " << piece;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, expected[i].type) << "piece " << piece << " message " << i;
            EXPECT_EQ(got[i].payload, expected[i].payload) << "piece " << piece << " message " << i;
        }
        // No way of cutting the stream puts the decoder into the failed state.
        EXPECT_FALSE(decoder.Failed());
    }
}

TEST(FrameDecoder, WaitsForTheWholePayload) {
    const std::string login = *BuildLoginRequest("12", "张三");
    FrameDecoder decoder(kServerPayloadLimit);
    Frame frame;
    decoder.Feed(login.substr(0, 2));  // half a header
    EXPECT_EQ(decoder.Next(frame), FrameDecoder::Status::kNeedMore);
    // Bytes 2 to 6: the header is now whole (length 9), but only 3 of the 9 payload bytes are
    // here.
    decoder.Feed(login.substr(2, 5));  // rest of the header, part of the payload
    EXPECT_EQ(decoder.Next(frame), FrameDecoder::Status::kNeedMore);
    // Bytes 7 to 11: 8 of the 9 payload bytes, still one short.
    decoder.Feed(login.substr(7, 5));
    EXPECT_EQ(decoder.Next(frame), FrameDecoder::Status::kNeedMore);
    // Last payload byte together with the next message's first bytes.
    decoder.Feed(login.substr(12) + BuildStartRequest().substr(0, 3));
    ASSERT_EQ(decoder.Next(frame), FrameDecoder::Status::kFrame);
    EXPECT_EQ(frame.payload, login.substr(kHeaderSize));
    // The 3 start-request bytes stay buffered as an incomplete header.
    EXPECT_EQ(decoder.Next(frame), FrameDecoder::Status::kNeedMore);
    EXPECT_EQ(decoder.Pending(), 3u);
    // The rest of the start request: the header completes and its 2-byte payload (code 2) follows.
    decoder.Feed(BuildStartRequest().substr(3));
    ASSERT_EQ(decoder.Next(frame), FrameDecoder::Status::kFrame);
    EXPECT_EQ(frame.payload, std::string("\x02\x00", 2));
}

TEST(FrameDecoder, PayloadOverTheLimitStopsTheStream) {
    FrameDecoder decoder(kServerPayloadLimit);
    Frame frame;
    // A 128-byte payload is exactly at the limit and still passes.
    decoder.Feed(EncodeHeader(kClientRequest, 128) + std::string(128, 'a'));
    ASSERT_EQ(decoder.Next(frame), FrameDecoder::Status::kFrame);
    EXPECT_EQ(frame.payload.size(), 128u);

    // Refused as soon as the header is there, before any payload arrives.
    decoder.Feed(EncodeHeader(kClientRequest, 129));
    // The error comes from the header alone; none of the 129 payload bytes were fed.
    EXPECT_EQ(decoder.Next(frame), FrameDecoder::Status::kError);
    EXPECT_TRUE(decoder.Failed());
    EXPECT_NE(decoder.Error().find("129"), std::string::npos) << decoder.Error();
    EXPECT_NE(decoder.Error().find("128"), std::string::npos) << decoder.Error();
    // Once failed, the decoder stays failed: even a valid heartbeat afterwards yields kError.
    decoder.Feed(BuildHeartbeat());
    EXPECT_EQ(decoder.Next(frame), FrameDecoder::Status::kError);

    FrameDecoder client;  // the default limit is the length field's maximum
    // The paper message with the largest allowed text passes a decoder built with the default
    // limit.
    client.Feed(*BuildPaperMessage(std::string(kMaxTextBytes, '0')));
    ASSERT_EQ(client.Next(frame), FrameDecoder::Status::kFrame);
    EXPECT_EQ(frame.type, kPaperMessage);
    EXPECT_EQ(frame.payload.size(), kMaxTextBytes);
}

TEST(FrameDecoder, HeaderIsLittleEndian) {
    // Both fields are written low byte first: type 0x0165 gives 65 01, and length 0xFF02 gives 02
    // FF.
    EXPECT_EQ(EncodeHeader(0x0165, 0xFF02), std::string("\x65\x01\x02\xFF", 4));
    auto header = DecodeHeader(std::string("\x67\x00\x34\x12", 4));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->type, kPaperMessage);
    EXPECT_EQ(header->length, 0x1234);
    // Three bytes are one short of a header, so decoding yields nothing.
    EXPECT_FALSE(DecodeHeader("\x64\x00\x00"));
}

}  // namespace
}  // namespace vm::proto

/*
 * Checks the builders and parsers for client requests: the exact bytes each builder puts on the
 * wire, round trips through ParseRequest and the text splitters, the send-buffer limit, and how
 * the text ends at the first zero byte. A request payload is a 2-byte little-endian code followed
 * by text in the wire encoding. Login text is seat|name, and hand-in text is
 * seat|score|seconds|time. A multi-byte character whose trail byte equals '|' must stay whole in
 * both directions.
 */
#include "common/protocol/Requests.h"

#include <gtest/gtest.h>

#include "common/text/WireCodec.h"

namespace vm::proto {
namespace {

// Lets bytes above 0x7F be written as plain numbers.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(Requests, ExactBytesOnTheWire) {
    auto login = BuildLoginRequest("12", "张三");
    ASSERT_TRUE(login) << login.error();
    auto confirm = BuildLoginConfirmation(*login);
    ASSERT_TRUE(confirm) << confirm.error();
    // Payload of 34 bytes: 2 for code 3, then 32 of text.
    auto handIn = BuildHandIn("12", 85.5, 1834, "2020-08-02 10:31:07");
    ASSERT_TRUE(handIn) << handIn.error();
    // A whole score is written without a fraction: 85.0 becomes "85", so the payload is 2 + 26 =
    // 28 bytes.
    auto handInWhole = BuildHandIn("7", 85.0, 0, "2020-08-02 10:31:07");
    ASSERT_TRUE(handInWhole) << handInWhole.error();

    // Each message is a header (type 0x65, then the length) followed by the payload. The login
    // payload is 9 bytes: code 0, "12|" and the name's four bytes in the wire encoding. The
    // confirmation keeps the login's length but has code 1 and zeros where the text was.
    const std::pair<std::string, std::string> cases[] = {
        {BuildHeartbeat(), Bytes({0x64, 0x00, 0x00, 0x00})},
        {*login, Bytes({0x65, 0x00, 0x09, 0x00, 0x00, 0x00, 0x31, 0x32, 0x7C, 0xD5, 0xC5, 0xC8, 0xFD})},
        {*confirm, Bytes({0x65, 0x00, 0x09, 0x00, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0})},
        {BuildStartRequest(), Bytes({0x65, 0x00, 0x02, 0x00, 0x02, 0x00})},
        {BuildEndedRequest(), Bytes({0x65, 0x00, 0x02, 0x00, 0x05, 0x00})},
        {*handIn, Bytes({0x65, 0x00, 34, 0x00, 0x03, 0x00}) + "12|85.5|1834|2020-08-02 10:31:07"},
        {*handInWhole, Bytes({0x65, 0x00, 28, 0x00, 0x03, 0x00}) + "7|85|0|2020-08-02 10:31:07"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
    }
}

// 亅 is 0x81 0x7C: its second byte is "|" and must not split the text.
TEST(Requests, LoginTextSurvivesTheWire) {
    struct Case {
        std::string seat, name;
    };
    // The cases are a name containing '|', four-byte UTF-8 characters, and an empty name.
    const Case cases[] = {
        {"12", "亅三"},
        {"3", "a|b"},  // everything after the first "|" is the name
        {"41", "𠀀😀"},
        {"5", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = BuildLoginRequest(c.seat, c.name);
        ASSERT_TRUE(message) << message.error();
        // The header is dropped so ParseRequest gets the payload alone, as a decoded frame would
        // give it.
        auto request = ParseRequest(std::string_view(*message).substr(kHeaderSize));
        ASSERT_TRUE(request) << request.error();
        EXPECT_EQ(request->code, kRequestLogin);
        auto login = SplitLoginText(request->wireText);
        ASSERT_TRUE(login) << login.error();
        EXPECT_EQ(login->seat, c.seat);
        EXPECT_EQ(login->name, c.name);
    }
    // The trail byte 0x7C really reaches the wire, so the round trip above does exercise it.
    auto withTrail = BuildLoginRequest("12", "亅");
    ASSERT_TRUE(withTrail);
    EXPECT_NE(withTrail->find("\x81\x7C"), std::string::npos);
}

TEST(Requests, LoginTextOverTheSendBufferIsRefusedNotCut) {
    // seat "12" + "|" + 28 double-byte characters = 59 bytes.
    std::string name;
    for (int i = 0; i < 28; ++i) name += "张";
    // The text is refused, with the byte count in the message, rather than being cut
    // mid-character.
    auto tooLong = BuildLoginRequest("12", name);
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().find("59"), std::string::npos) << tooLong.error();

    // 58 bytes still fit: 2 + 1 + 27 * 2 + 1.
    name.resize(name.size() - 3);
    name += "a";
    auto fits = BuildLoginRequest("12", name);
    ASSERT_TRUE(fits) << fits.error();
    // The message fills the send buffer exactly: header, 2-byte code and 58 text bytes.
    EXPECT_EQ(fits->size(), kHeaderSize + kRequestCodeSize + kMaxRequestTextBytes);
    auto confirm = BuildLoginConfirmation(*fits);
    ASSERT_TRUE(confirm);
    // The confirmation copies the request's length.
    EXPECT_EQ(confirm->size(), fits->size());

    EXPECT_FALSE(BuildLoginRequest("12", "\xFF\xFE"));  // not UTF-8
}

TEST(Requests, ConfirmationNeedsALoginRequest) {
    // Each of these is refused: no payload, a frame of another type, a request with a non-login
    // code, and a login cut short by one byte.
    EXPECT_FALSE(BuildLoginConfirmation(""));
    EXPECT_FALSE(BuildLoginConfirmation(BuildHeartbeat()));
    EXPECT_FALSE(BuildLoginConfirmation(BuildStartRequest()));
    auto login = BuildLoginRequest("1", "a");
    ASSERT_TRUE(login);
    EXPECT_FALSE(BuildLoginConfirmation(login->substr(0, login->size() - 1)));
}

TEST(Requests, RequestTextEndsAtPayloadEndOrFirstZero) {
    struct Case {
        std::string payload;
        std::uint16_t code;
        std::string text;
    };
    // The text stops at the payload end or at the first zero. The confirmation's zero padding
    // gives empty text, and bytes after a zero are ignored. The code is little-endian, so 04 01
    // reads as 0x0104.
    const Case cases[] = {
        {Bytes({0x00, 0x00}), 0, ""},
        {Bytes({0x01, 0x00, 0, 0, 0, 0, 0, 0, 0}), 1, ""},
        {Bytes({0x00, 0x00}) + "12|x" + std::string(3, '\0') + "junk", 0, "12|x"},
        {Bytes({0x03, 0x00}) + "1|2|3|4", 3, "1|2|3|4"},
        {Bytes({0x04, 0x01}), 0x0104, ""},
    };
    for (const auto& c : cases) {
        auto request = ParseRequest(c.payload);
        ASSERT_TRUE(request) << request.error();
        EXPECT_EQ(request->code, c.code);
        EXPECT_EQ(request->wireText, c.text);
    }
    // Fewer than two payload bytes cannot hold a code.
    EXPECT_FALSE(ParseRequest(""));
    EXPECT_FALSE(ParseRequest("\x01"));
    // Code 4 lies between the known codes 3 and 5 but is not one of them.
    EXPECT_FALSE(IsKnownRequestCode(4));
    EXPECT_TRUE(IsKnownRequestCode(kRequestEnded));
}

TEST(Requests, SplittingLoginAndHandInTexts) {
    // Without a bar, the whole text is the name and the seat is empty.
    auto noBar = SplitLoginText("abc");
    ASSERT_TRUE(noBar);
    EXPECT_EQ(noBar->seat, "");
    EXPECT_EQ(noBar->name, "abc");
    EXPECT_FALSE(SplitLoginText("12|\xD5"));  // cut-off character

    auto handIn = SplitHandInText("12|85.5|1834|2020-08-02 10:31:07");
    ASSERT_TRUE(handIn) << handIn.error();
    EXPECT_EQ(handIn->seat, "12");
    EXPECT_EQ(handIn->score, "85.5");
    EXPECT_EQ(handIn->seconds, "1834");
    EXPECT_EQ(handIn->time, "2020-08-02 10:31:07");

    // Three bars make four empty fields, and that is accepted.
    auto empties = SplitHandInText("|||");
    ASSERT_TRUE(empties);
    EXPECT_EQ(empties->time, "");
    EXPECT_FALSE(SplitHandInText("12|85|1834"));
    // Decoded from the wire encoding, 0x81 0x7C is one character, which leaves only two
    // separators, so the split fails.
    EXPECT_FALSE(SplitHandInText("12\x81|85|1834|t"));  // 0x81 0x7C is one character
    EXPECT_FALSE(SplitHandInText("12|85|1834|\x80"));
}

}  // namespace
}  // namespace vm::proto

/*
 * Tests the answer builders by parsing the bytes they build. The cases cover the four refusals and
 * their wire sizes, settings split at the first "|" even when wire trail bytes equal 0x7C, invalid
 * wire bytes, and the 65535-byte limit counted in wire bytes.
 */
#include "common/protocol/Answers.h"

#include <gtest/gtest.h>

#include "common/text/WireCodec.h"

namespace vm::proto {
namespace {

// Strips the header so the parser sees only the payload.
std::string Payload(const std::string& message) { return message.substr(kHeaderSize); }

TEST(Answers, RefusalsTravelWholeAndAreRecognised) {
    for (auto refusal : {kRefusalWrongSeatOrName, kRefusalAlreadyLoggedIn, kRefusalExamDone,
                         kRefusalDisconnected}) {
        SCOPED_TRACE(std::string(refusal));
        auto message = BuildLoginAnswer(refusal);
        ASSERT_TRUE(message) << message.error();
        const std::size_t wireBytes = message->size() - kHeaderSize;
        EXPECT_GE(wireBytes, 24u);  // the peer's reply buffer holds up to 63
        EXPECT_LE(wireBytes, 36u);
        auto answer = ParseLoginAnswer(Payload(*message));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_TRUE(answer->refused);
        EXPECT_EQ(answer->refusal, refusal);
    }
}

TEST(Answers, SettingsSplitAtTheFirstBar) {
    struct Case {
        std::string text, timeLimit, examName;
    };
    const Case cases[] = {
        {"60|", "60", ""},
        {"60|a|b", "60", "a|b"},
        {LoginSettingsText("90", "期末考试"), "90", "期末考试"},
        {LoginSettingsText("45", "亅亄亇"), "45", "亅亄亇"},  // trail bytes 0x7C 0x7B 0x7D
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto message = BuildLoginAnswer(c.text);
        ASSERT_TRUE(message) << message.error();
        auto answer = ParseLoginAnswer(Payload(*message));
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_FALSE(answer->refused);
        EXPECT_EQ(answer->timeLimit, c.timeLimit);
        EXPECT_EQ(answer->examName, c.examName);
    }
    auto bytes = BuildLoginAnswer("60|");
    ASSERT_TRUE(bytes);
    // 0x66 is type 102 and the length is 3 for "60|". The explicit size 7 is needed because the
    // literal holds zero bytes that would otherwise end the string.
    EXPECT_EQ(*bytes, std::string("\x66\x00\x03\x00" "60|", 7));

    // A trail byte 0x7C alone makes no exam settings.
    auto trailOnly = ParseLoginAnswer("60\x81\x7C");
    // The payload is two digits and one double-byte character whose trail byte is 0x7C. After
    // conversion no "|" remains, so it reads as a refusal.
    ASSERT_TRUE(trailOnly);
    EXPECT_TRUE(trailOnly->refused);
}

TEST(Answers, InvalidBytesAreAnError) {
    // 0xFF cannot start a GB18030 character.
    EXPECT_FALSE(ParseLoginAnswer("60|\xFF"));
    // A lead byte with no trail byte after it.
    EXPECT_FALSE(ParseLoginAnswer("\xD5"));
}

TEST(Answers, TextsOverTheLengthFieldAreRefusedNotCut) {
    const std::string fits(kMaxTextBytes, 'x');
    auto ok = BuildPaperMessage(fits);
    ASSERT_TRUE(ok) << ok.error();
    // 0x67 is type 103 and FF FF is the length 65535.
    EXPECT_EQ(ok->substr(0, kHeaderSize), std::string("\x67\x00\xFF\xFF", 4));
    EXPECT_EQ(ok->size(), kHeaderSize + kMaxTextBytes);

    auto tooLong = BuildPaperMessage(fits + "x");
    ASSERT_FALSE(tooLong);
    // The error reports the actual size, one byte over the limit.
    EXPECT_NE(tooLong.error().find("65536"), std::string::npos) << tooLong.error();

    // The limit is on the wire bytes: 32,768 double-byte characters are 65,536.
    std::string wide;
    // With the 3 bytes of "60|", the wire text is 65539 bytes, over the limit, although the count
    // of characters is far smaller.
    for (int i = 0; i < 32768; ++i) wide += "张";
    EXPECT_FALSE(BuildLoginAnswer("60|" + wide));
    EXPECT_FALSE(BuildLoginAnswer("60|\xC0\xAF"));  // not UTF-8
}

}  // namespace
}  // namespace vm::proto

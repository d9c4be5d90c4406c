/*
 * Tests the wire codec: round trips against known GB18030 bytes, refusal of bad UTF-8 and bad
 * GB18030, the separator search by whole characters, and conversion from several threads at once.
 */
#include "common/text/WireCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vm {
namespace {

// One round-trip case: a label for the trace, the UTF-8 text and the wire bytes expected for it.
struct RoundTrip {
    const char* what;
    std::string utf8;
    std::string wire;
};

TEST(WireCodec, RoundTripsKeepEveryCharacter) {
    // The cases include a trail byte equal to "|", four-byte sequences for characters outside GBK,
    // and a zero byte that must survive as data.
    const RoundTrip cases[] = {
        {"empty", "", ""},
        {"ascii", "12|abc", "12|abc"},
        {"GBK name", "张三", "\xD5\xC5\xC8\xFD"},
        {"trail byte 0x7C", "亅倈", "\x81\x7C\x82\x7C"},
        {"four-byte CJK extension B", "𠀀", "\x95\x32\x82\x36"},
        {"emoji", "😀", "\x94\x39\xFC\x36"},
        {"refusal text", "已完成考试，不能再登录！",
         "\xD2\xD1\xCD\xEA\xB3\xC9\xBF\xBC\xCA\xD4\xA3\xAC\xB2\xBB\xC4\xDC\xD4\xD9\xB5\xC7"
         "\xC2\xBC\xA3\xA1"},
        {"embedded zero byte", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto wire = Utf8ToWire(c.utf8);
        // ASSERT ends the whole test on a failed conversion, before *wire could be read from an
        // empty optional.
        ASSERT_TRUE(wire.has_value());
        EXPECT_EQ(*wire, c.wire);
        auto back = WireToUtf8(*wire);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.utf8);
    }
}

TEST(WireCodec, InvalidUtf8IsAnError) {
    // Each case must be refused both by IsValidUtf8 and by Utf8ToWire.
    const std::string cases[] = {
        "\xFF",              // never a UTF-8 byte
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong "/"
        "\xED\xA0\x80",      // surrogate half
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "ab\xE5\xBC",        // cut-off sequence at the end
        "\xE5(\xBC",         // continuation missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        EXPECT_FALSE(IsValidUtf8(c));
        EXPECT_FALSE(Utf8ToWire(c).has_value());
    }
}

TEST(WireCodec, InvalidGb18030IsAnError) {
    // "\x80" and "\xFF" start no character; in each other case a lead byte's sequence is cut off
    // or broken.
    const std::string cases[] = {
        "\x80",              // no character in GB18030
        "\xFF",              // never a GB18030 byte
        "ab\xD5",            // lead byte without its trail at the end
        "\xD5\x20",          // lead byte followed by a blank
        "\x81\x30",          // four-byte sequence cut after two bytes
        "\x81\x30\x81",      // ... after three
        "\x81\x30\x20\x30",  // third byte not a lead byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        EXPECT_FALSE(WireToUtf8(c).has_value());
    }
}

TEST(WireCodec, FindWireCharWalksWholeCharacters) {
    struct Case {
        const char* what;
        std::string bytes;
        char sep;
        std::size_t from;
        std::size_t expected;
    };
    const std::size_t npos = std::string_view::npos;
    // In the four-byte case the digit bytes 0x32 and 0x36 are skipped, so the lone '2' at index 4
    // is found; "\x81\x20" is no valid pair, so the walk goes one byte at a time and reaches '|'
    // at index 2.
    const Case cases[] = {
        {"plain separator", "12|abc", '|', 0, 2},
        {"search from after the first", "a|b|c", '|', 2, 3},
        {"from at the end", "a|", '|', 2, npos},
        {"none", "abc", '|', 0, npos},
        {"trail 0x7C is not a separator", "\x81\x7C", '|', 0, npos},
        {"separator after trail 0x7C", "12\x81\x7C|x", '|', 0, 4},
        {"trail 0x7B/0x7D are not braces", "\x81\x7B\x81\x7D{", '{', 0, 4},
        {"closing brace after trail 0x7D", "\x81\x7D}", '}', 0, 2},
        {"digits inside a four-byte sequence", "\x95\x32\x82\x36" "2", '2', 0, 4},
        {"lone lead byte at the end", "ab\x81", '|', 0, npos},
        {"invalid lead pair falls back to one byte", "\x81\x20|", '|', 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindWireChar(c.bytes, c.sep, c.from), c.expected);
    }
}

// Conversion descriptors are per thread; many threads converting at once
// must each get their own correct results.
TEST(WireCodec, ConvertsFromManyThreadsAtOnce) {
    // Mixes GBK characters, a character whose trail byte is 0x7C and a four-byte character.
    const std::string utf8 = "座位号或考生名错误，登录失败！亅𠀀";
    const std::string wire = *Utf8ToWire(utf8);
    std::vector<std::thread> threads;
    // One counter per thread, each written only by its own thread.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                auto w = Utf8ToWire(utf8);
                auto u = WireToUtf8(wire);
                // A cut-off lead byte must fail every time, while the valid conversions around it
                // keep succeeding.
                auto bad = WireToUtf8("\x81");
                if (!w || *w != wire || !u || *u != utf8 || bad) ++failures[t];
            }
        });
    }
    // All threads are joined before the counters are read.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace vm

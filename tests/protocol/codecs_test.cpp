/*
 * Checks the checksum, word, hex and bit helpers against fixed values, among them the request and
 * answer bytes that the framing tests also use. The helpers are plain calls with no shared state.
 * Those that fill an output buffer are handed one that already holds text, so a result appended to
 * the old content instead of replacing it would show.
 */
#include <gtest/gtest.h>

#include "fixtures/bytes.h"
#include "protocol/codecs.h"

namespace codecs_test {

TEST(Codecs, Crc16PutsTheFirstWireByteInTheHighHalf) {
    EXPECT_EQ(Crc16(""), 0xFFFF);
    EXPECT_EQ(Crc16(Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01})), 0x840A);
    EXPECT_EQ(Crc16("123456789"), 0x374B); // CRC-16/MODBUS check value 0x4B37, swapped
    EXPECT_EQ(Crc16(Bytes({0x01, 0x03, 0x02, 0x00, 0x0A})), 0x3843);
}

TEST(Codecs, Lrc) {
    EXPECT_EQ(Lrc(""), 0);
    // The bytes add up to 5 and the LRC is the two's complement of that sum: 0x100 - 5 = 0xFB.
    EXPECT_EQ(Lrc(Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01})), 0xFB);
    EXPECT_EQ(Lrc(Bytes({0x01, 0x03, 0x02, 0x00, 0x0A})), 0xF0);
}

TEST(Codecs, BytesToWordNeedsExactlyTwoBytes) {
    // -1 lies outside 0..65535, so the error cannot be confused with the word FF FF.
    EXPECT_EQ(BytesToWord(""), -1);
    EXPECT_EQ(BytesToWord(Bytes({1})), -1);
    EXPECT_EQ(BytesToWord(Bytes({1, 2, 3})), -1);
    EXPECT_EQ(BytesToWord(Bytes({0xFF, 0xFF})), 65535);
    EXPECT_EQ(BytesToWord(Bytes({0x12, 0x34})), 0x1234);
}

TEST(Codecs, WordToBytesReplacesTheOutput) {
    ByteString out = "something";
    EXPECT_EQ(WordToBytes(0, out), Bytes({0, 0}));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(WordToBytes(-1), Bytes({0xFF, 0xFF}));
    // Bits above the low 16 are dropped: 0x12345 leaves 0x2345.
    EXPECT_EQ(WordToBytes(0x12345), Bytes({0x23, 0x45}));
}

TEST(Codecs, HexToBytesConvertsPairsLikeStrtol) {
    // Text of odd length gives an empty result, while a bad digit only ends its own pair: "G1"
    // reads as 0 and "1G" as 1.
    struct {
        const char* text;
        ByteString bytes;
    } cases[] = {{"0103", Bytes({1, 3})},      {"0a", Bytes({0x0A})}, {"010", ""},
                 {"G1", Bytes({0})},           {"1G", Bytes({1})},    {"", ""},
                 {"fFAb", Bytes({0xFF, 0xAB})}};
    for (auto& c : cases) {
        ByteString out = "stale";
        EXPECT_EQ(HexToBytes(c.text, out), c.bytes) << c.text;
    }
}

TEST(Codecs, BytesToHexIsUpperCase) {
    ByteString out = "stale";
    EXPECT_EQ(BytesToHex(Bytes({0x0A, 0xFF}), out), "0AFF");
    EXPECT_EQ(BytesToHex("", out), "");
}

TEST(Codecs, BitsAreNumberedModulo32) {
    EXPECT_EQ(TestBit(5, 2), 1u);
    EXPECT_EQ(TestBit(5, 1), 0u);
    EXPECT_EQ(TestBit(0x80000000u, 63), 1u);
    EXPECT_EQ(SetBit(0, 33), 2u);
    EXPECT_EQ(SetBit(1, 0), 1u);
}

} // namespace codecs_test

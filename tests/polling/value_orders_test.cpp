// The word and byte order options, input register values, the 32/64-bit integers and text,
// on the channel object itself (the slave's side is shown against pymodbus in
// value_orders_api_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "channel/modbus_master.h"
#include "polling/items.h"

namespace value_orders_test {

namespace {
// Checks how typed values are joined from registers and split into them, without opening a line.
// Answer puts a raw word into an item's Value, which the getters read; the setters leave their
// words in WriteValue, which WriteWords collects. The two fields are separate, so a round trip has
// to copy WriteValue back through Answer before a getter can see what a setter wrote.
void Answer(const TModbusMaster& m, int32_t index, uint16_t value) {
    const_cast<tagMBusItem*>(m.Item(index))->Value.store(value);
}

// The cast keeps the low 16 bits, so a WriteValue that was sign-extended compares by its register
// pattern: -2 becomes 0xFFFE.
std::vector<uint16_t> WriteWords(const TModbusMaster& m) {
    std::vector<uint16_t> words;
    for (int32_t i = 0; i < m.ItemsCount(); ++i)
        words.push_back(static_cast<uint16_t>(m.Item(i)->WriteValue));
    return words;
}

// Gives consecutive addresses, which multi-register values need. A failed ASSERT leaves only this
// helper, not the calling test.
void AddRegisters(TModbusMaster& m, int32_t area, int32_t first, int32_t count) {
    for (int32_t a = first; a < first + count; ++a)
        ASSERT_GE(m.AddItem(0, 1, area, a, AccessCyclic), 0);
}

void SetOrder(TModbusMaster& m, int32_t wordOrder, int32_t byteSwap) {
    ASSERT_TRUE(m.SetOption(OptWordOrder, wordOrder));
    ASSERT_TRUE(m.SetOption(OptByteSwap, byteSwap));
}

// A float whose bytes are 41 42 43 44 from the most significant, in each order's registers.
struct TOrderCase {
    // The letters are the float's bytes as ASCII in register order: CDAB means 43 44, then 41 42.
    const char* Name;
    // WordOrder 0 puts the least significant word at the lowest address, 1 the most significant;
    // ByteSwap 1 exchanges the two bytes inside a register.
    int32_t WordOrder, ByteSwap;
    std::vector<uint16_t> Float;  // 0x41424344
    // All eight bytes differ, so any misplaced byte or word shows.
    std::vector<uint16_t> UInt64; // 0x0102030405060708
};
// Traced for DCBA: word order 0 puts the low word 0x4344 first, and the swap turns it into 0x4443;
// the high word 0x4142 follows as 0x4241.
const TOrderCase Orders[] = {
    {"CDAB", 0, 0, {0x4344, 0x4142}, {0x0708, 0x0506, 0x0304, 0x0102}},
    {"ABCD", 1, 0, {0x4142, 0x4344}, {0x0102, 0x0304, 0x0506, 0x0708}},
    {"BADC", 1, 1, {0x4241, 0x4443}, {0x0201, 0x0403, 0x0605, 0x0807}},
    {"DCBA", 0, 1, {0x4443, 0x4241}, {0x0807, 0x0605, 0x0403, 0x0201}},
};
} // namespace

TEST(ValueOrders, EachOrderJoinsAndSplitsTheRegisters) {
    for (const TOrderCase& c : Orders) {
        SCOPED_TRACE(c.Name);
        TModbusMaster m;
        SetOrder(m, c.WordOrder, c.ByteSwap);
        AddRegisters(m, AreaHoldingRegisters, 1, 4);
        // A 32-bit value takes two registers, so items 2 and 3 stay unanswered until the 64-bit
        // part.
        for (int32_t k = 0; k < 2; ++k)
            Answer(m, k, c.Float[k]);
        float f = 0;
        uint32_t u32 = 0;
        int32_t i32 = 0;
        ASSERT_TRUE(m.GetFloatValue(0, &f) && m.GetUInt32Value(0, &u32) &&
                    m.GetInt32Value(0, &i32));
        uint32_t bits = 0;
        // Comparing bits rather than floats shows each byte's place and needs no rounding
        // tolerance.
        std::memcpy(&bits, &f, sizeof f);
        EXPECT_EQ(bits, 0x41424344u);
        EXPECT_EQ(u32, 0x41424344u);
        EXPECT_EQ(i32, 0x41424344);
        ASSERT_TRUE(m.SetUInt32Value(0, 0x41424344u));
        const std::vector<uint16_t> words = WriteWords(m);
        // WriteWords returns all four items; only the first two belong to the 32-bit value.
        EXPECT_EQ(std::vector<uint16_t>(words.begin(), words.begin() + 2), c.Float);

        for (int32_t k = 0; k < 4; ++k)
            Answer(m, k, c.UInt64[k]);
        uint64_t u64 = 0;
        int64_t i64 = 0;
        double d = 0;
        ASSERT_TRUE(m.GetUInt64Value(0, &u64) && m.GetInt64Value(0, &i64) &&
                    m.GetDoubleValue(0, &d));
        EXPECT_EQ(u64, 0x0102030405060708u);
        EXPECT_EQ(i64, 0x0102030405060708);
        // u64 is reused for the double's bit pattern, which must equal the integer joined from the
        // same registers.
        std::memcpy(&u64, &d, sizeof d);
        EXPECT_EQ(u64, 0x0102030405060708u);
        ASSERT_TRUE(m.SetInt64Value(0, 0x0102030405060708));
        EXPECT_EQ(WriteWords(m), c.UInt64);
        ASSERT_TRUE(m.SetDoubleValue(0, d));
        EXPECT_EQ(WriteWords(m), c.UInt64);
    }
}

TEST(ValueOrders, SignedValuesKeepTheirSign) {
    TModbusMaster m;
    AddRegisters(m, AreaHoldingRegisters, 1, 4);
    ASSERT_TRUE(m.SetInt64Value(0, -2));
    // No order is set, so the default applies with the least significant word first: -2 is
    // 0xFFFFFFFFFFFFFFFE and its 0xFFFE lands in item 0.
    EXPECT_EQ(WriteWords(m), (std::vector<uint16_t>{0xFFFE, 0xFFFF, 0xFFFF, 0xFFFF}));
    for (int32_t k = 0; k < 4; ++k)
        Answer(m, k, static_cast<uint16_t>(m.Item(k)->WriteValue));
    int64_t i64 = 0;
    uint64_t u64 = 0;
    int32_t i32 = 0;
    // The 32-bit getter joins only items 0 and 1: 0xFFFFFFFE, which is -2 again.
    ASSERT_TRUE(m.GetInt64Value(0, &i64) && m.GetUInt64Value(0, &u64) && m.GetInt32Value(0, &i32));
    EXPECT_EQ(i64, -2);
    EXPECT_EQ(u64, 0xFFFFFFFFFFFFFFFEu);
    EXPECT_EQ(i32, -2);
}

// Input registers join for the getters with the option only; setters never take them.
TEST(ValueOrders, InputRegisterValuesOnlyWithTheOptionAndOnlyForGetters) {
    TModbusMaster m;
    AddRegisters(m, AreaInputRegisters, 1, 4);
    Answer(m, 0, 0);
    Answer(m, 1, 0x3F80);
    // f and text start with recognisable contents so that a refused getter can be seen to leave
    // them alone.
    float f = 5;
    // Four registers hold 8 characters and the ending zero makes 9, so the buffer size is not what
    // gets the call refused.
    char text[9] = "x";
    EXPECT_FALSE(m.GetFloatValue(0, &f));
    EXPECT_FALSE(m.GetStringValue(0, 4, text, sizeof text));
    EXPECT_EQ(f, 5.0f);
    EXPECT_STREQ(text, "x");
    ASSERT_TRUE(m.SetOption(OptInputRegisterValues, 1));
    ASSERT_TRUE(m.GetFloatValue(0, &f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_FALSE(m.SetFloatValue(0, 2.0f));
    EXPECT_FALSE(m.SetStringValue(0, 4, "ab"));
    // A setter that had accepted the value would have left the item write-pending.
    EXPECT_EQ(m.GetItemState(0), StateUnread);
    // One value never spans both areas.
    TModbusMaster mixed;
    // With the option on and addresses 1 and 2 adjacent, the differing area is the only ground for
    // refusal.
    ASSERT_TRUE(mixed.SetOption(OptInputRegisterValues, 1));
    ASSERT_GE(mixed.AddItem(0, 1, AreaHoldingRegisters, 1, AccessCyclic), 0);
    ASSERT_GE(mixed.AddItem(0, 1, AreaInputRegisters, 2, AccessCyclic), 0);
    EXPECT_FALSE(mixed.GetFloatValue(0, &f));
}

TEST(ValueOrders, TextTwoCharactersARegisterFirstInTheHighByte) {
    for (int32_t swap : {0, 1}) {
        SCOPED_TRACE(swap);
        TModbusMaster m;
        SetOrder(m, 1, swap); // the word order plays no part
        AddRegisters(m, AreaHoldingRegisters, 1, 3);
        ASSERT_TRUE(m.SetStringValue(0, 3, "ABC"));
        // "ABC" is 41 42 43: the third character shares its register with a zero, 0x4300 or
        // swapped 0x0043, and the last register is filled with zeros.
        const std::vector<uint16_t> words = swap ? std::vector<uint16_t>{0x4241, 0x0043, 0}
                                                 : std::vector<uint16_t>{0x4142, 0x4300, 0};
        EXPECT_EQ(WriteWords(m), words);
        for (int32_t k = 0; k < 3; ++k)
            Answer(m, k, words[k]);
        // Three registers of two characters plus the ending zero.
        char text[7] = {};
        ASSERT_TRUE(m.GetStringValue(0, 3, text, sizeof text));
        EXPECT_STREQ(text, "ABC");
        // Read up to the first zero character; all six characters without one.
        ASSERT_TRUE(m.SetStringValue(0, 3, "ABCDEF"));
        for (int32_t k = 0; k < 3; ++k)
            Answer(m, k, static_cast<uint16_t>(m.Item(k)->WriteValue));
        ASSERT_TRUE(m.GetStringValue(0, 3, text, sizeof text));
        EXPECT_STREQ(text, "ABCDEF");
    }
}

// A refused text call changes nothing: not the buffer, not the items.
TEST(ValueOrders, TextRefusals) {
    TModbusMaster m;
    AddRegisters(m, AreaHoldingRegisters, 1, 2);
    m.AddItem(0, 1, AreaHoldingRegisters, 4, AccessCyclic); // a gap after 1, 2
    char text[8] = "keep";
    EXPECT_FALSE(m.GetStringValue(0, 2, text, 4)) << "2 registers need 5 bytes";
    EXPECT_FALSE(m.GetStringValue(0, 3, text, sizeof text)) << "address gap";
    EXPECT_FALSE(m.GetStringValue(0, 0, text, sizeof text));
    EXPECT_FALSE(m.GetStringValue(2, 2, text, sizeof text)) << "past the last item";
    EXPECT_FALSE(m.GetStringValue(0, 2, nullptr, 8));
    EXPECT_STREQ(text, "keep");
    // Exactly 2 * 2 + 1 bytes is enough. This comes after the check of "keep" because a successful
    // call overwrites the buffer.
    EXPECT_TRUE(m.GetStringValue(0, 2, text, 5));
    EXPECT_FALSE(m.SetStringValue(0, 2, "ABCDE")) << "longer than 2 registers hold";
    EXPECT_FALSE(m.SetStringValue(0, 2, nullptr));
    // Two characters would fit in three registers; the gap between addresses 2 and 4 refuses the
    // run.
    EXPECT_FALSE(m.SetStringValue(0, 3, "AB"));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(m.GetItemState(i), StateUnread);
}

TEST(ValueOrders, TheSixteenBitViewsIgnoreTheOrder) {
    TModbusMaster m;
    SetOrder(m, 1, 1);
    AddRegisters(m, AreaHoldingRegisters, 1, 1);
    Answer(m, 0, 0x1234);
    uint16_t word = 0;
    ASSERT_TRUE(m.GetDecimalValue(0, &word));
    EXPECT_EQ(word, 0x1234);
    // The word is widened with zeros, so WriteValue is the positive 0xABCD, with its bytes
    // unswapped.
    ASSERT_TRUE(m.SetDecimalValue(0, 0xABCD));
    EXPECT_EQ(m.Item(0)->WriteValue, 0xABCD);
}

} // namespace value_orders_test

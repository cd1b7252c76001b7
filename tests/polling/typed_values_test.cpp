// Typed access to item values: word order, widening, the register conditions and the
// all-or-nothing rule.
#include <gtest/gtest.h>

#include <cstring>

#include "channel/modbus_master.h"
#include "polling/items.h"

namespace typed_values_test {

namespace {
// Stands in for the read pass: the value a slave answered.
void Answer(const TModbusMaster& m, int32_t index, int32_t value) {
    const_cast<tagMBusItem*>(m.Item(index))->Value.store(value);
}

std::vector<int32_t> WriteValues(const TModbusMaster& m) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < m.ItemsCount(); ++i)
        values.push_back(m.Item(i)->WriteValue);
    return values;
}

std::vector<int32_t> States(const TModbusMaster& m) {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < m.ItemsCount(); ++i)
        states.push_back(m.GetItemState(i));
    return states;
}

void AddRegisters(TModbusMaster& m, int32_t first, int32_t count) {
    for (int32_t a = first; a < first + count; ++a)
        m.AddItem(0, 1, AreaHoldingRegisters, a, AccessCyclic);
}
} // namespace

TEST(TypedValues, SixteenBitViews) {
    TModbusMaster m;
    m.AddItem(0, 1, AreaHoldingRegisters, 1, AccessCyclic);
    m.AddItem(0, 1, AreaCoils, 1, AccessCyclic);
    Answer(m, 0, 0xFFFF);
    Answer(m, 1, 255);
    uint16_t decimal = 0;
    int16_t integer = 0;
    uint8_t boolean = 0;
    ASSERT_TRUE(m.GetDecimalValue(0, &decimal) && m.GetIntegerValue(0, &integer) &&
                m.GetBooleanValue(0, &boolean));
    EXPECT_EQ(decimal, 65535);
    EXPECT_EQ(integer, -1);
    EXPECT_EQ(boolean, 1);
    ASSERT_TRUE(m.GetBooleanValue(1, &boolean) && m.GetDecimalValue(1, &decimal));
    EXPECT_EQ(boolean, 1);
    EXPECT_EQ(decimal, 255);
    EXPECT_FALSE(m.GetDecimalValue(0, nullptr));
    EXPECT_FALSE(m.GetBooleanValue(2, &boolean));
    EXPECT_FALSE(m.GetIntegerValue(-1, &integer));
}

// Decimal widens with zeros, integer with the sign: on a coil that decides on or off.
TEST(TypedValues, SettersWidenAndMarkPending) {
    TModbusMaster m;
    for (int i = 0; i < 4; ++i)
        m.AddItem(0, 1, AreaCoils, i + 1, AccessCyclic);
    ASSERT_TRUE(m.SetBooleanValue(0, 2));
    ASSERT_TRUE(m.SetDecimalValue(1, 65535));
    ASSERT_TRUE(m.SetIntegerValue(2, -1));
    ASSERT_TRUE(m.SetBooleanValue(3, 0));
    EXPECT_EQ(WriteValues(m), (std::vector<int32_t>{255, 65535, -1, 0}));
    EXPECT_EQ(States(m), std::vector<int32_t>(4, StateWritePending));
    ASSERT_TRUE(m.SetDecimalValue(1, 3)); // a pending value is replaced
    EXPECT_EQ(m.Item(1)->WriteValue, 3);
    EXPECT_FALSE(m.SetDecimalValue(4, 1));
}

// The lowest address holds the least significant word.
TEST(TypedValues, FloatAndDoubleWordOrder) {
    TModbusMaster m;
    AddRegisters(m, 10, 4);
    float f = -1;
    ASSERT_TRUE(m.GetFloatValue(0, &f));
    EXPECT_EQ(f, 0.0f); // never read
    Answer(m, 0, 0);
    Answer(m, 1, 0x3F80);
    ASSERT_TRUE(m.GetFloatValue(0, &f));
    EXPECT_EQ(f, 1.0f);

    ASSERT_TRUE(m.SetFloatValue(0, 1.0f));
    EXPECT_EQ(WriteValues(m), (std::vector<int32_t>{0, 0x3F80, 0, 0}));
    // -1.5 is BFF8 0000 0000 0000: each word is sign-extended from 16 bits.
    ASSERT_TRUE(m.SetDoubleValue(0, -1.5));
    EXPECT_EQ(WriteValues(m), (std::vector<int32_t>{0, 0, 0, static_cast<int16_t>(0xBFF8)}));
    EXPECT_EQ(States(m), std::vector<int32_t>(4, StateWritePending));

    const uint16_t words[4] = {0x1234, 0x5678, 0x9ABC, 0x3FDE};
    for (int i = 0; i < 4; ++i)
        Answer(m, i, words[i]);
    double d = 0;
    ASSERT_TRUE(m.GetDoubleValue(0, &d));
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x3FDE9ABC56781234u);
}

struct TRunCase {
    const char* Name;
    int32_t Area2;    // area of the second item
    int32_t Address2; // address of the second item; the first is at 10
    int32_t Index;
};

// A refused float or double changes nothing and reads nothing.
TEST(TypedValues, RegisterRunConditions) {
    const TRunCase cases[] = {
        {"input registers", AreaInputRegisters, 11, 0},
        {"address gap", AreaHoldingRegisters, 12, 0},
        {"descending", AreaHoldingRegisters, 9, 0},
        {"last index", AreaHoldingRegisters, 11, 1},
        {"negative index", AreaHoldingRegisters, 11, -1},
    };
    for (const TRunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModbusMaster m;
        m.AddItem(0, 1, AreaHoldingRegisters, 10, AccessCyclic);
        m.AddItem(0, 1, c.Area2, c.Address2, AccessCyclic);
        float f = 5.0f;
        EXPECT_FALSE(m.SetFloatValue(c.Index, 1.0f));
        EXPECT_FALSE(m.GetFloatValue(c.Index, &f));
        EXPECT_EQ(f, 5.0f);
        EXPECT_EQ(States(m), (std::vector<int32_t>{StateUnread, StateUnread}));
        EXPECT_EQ(WriteValues(m), (std::vector<int32_t>{0, 0}));
    }
}

TEST(TypedValues, DoubleNeedsFourHoldingRegistersInARow) {
    TModbusMaster m;
    AddRegisters(m, 1, 3);
    double d = 0;
    EXPECT_FALSE(m.GetDoubleValue(0, &d));
    m.AddItem(0, 1, AreaHoldingRegisters, 5, AccessCyclic); // 1, 2, 3, 5
    EXPECT_FALSE(m.SetDoubleValue(0, 1.0));
    EXPECT_EQ(States(m), std::vector<int32_t>(4, StateUnread));
    ASSERT_TRUE(m.SetItem(3, 0, 7, AreaHoldingRegisters, 4, AccessNone)); // slave, access free
    EXPECT_TRUE(m.SetDoubleValue(0, 1.0));
    EXPECT_TRUE(m.GetDoubleValue(0, &d));
    EXPECT_FALSE(m.GetDoubleValue(0, nullptr));
}

} // namespace typed_values_test

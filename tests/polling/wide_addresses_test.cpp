// The whole address range (OptWideAddresses) in the item table and the request checks.
#include <gtest/gtest.h>

#include "channel/modbus_master.h"
#include "polling/items.h"
#include "protocol/request_builder.h"
#include "protocol/request_errors.h"

namespace wide_addresses_test {

// Checks the address and slave limits with OptWideAddresses off and on, at the places that enforce
// them: the item table, the option itself, BuildRequest and ExecuteRequest. No slave is needed,
// since results come from stored definitions, built bytes or error codes. Addresses here count
// from 1 and go out one lower, so the wide range 1..65535 becomes 0..65534 on the wire, and a
// longer request may reach 65535.
TEST(WideAddresses, ItemsTakeTheUnsigned16BitRangeWithTheOption) {
    TModbusMaster m;
    EXPECT_EQ(m.AddItem(0, 1, AreaHoldingRegisters, 10001, AccessCyclic), -1);
    EXPECT_EQ(m.AddItem(0, 1, AreaHoldingRegisters, static_cast<int16_t>(40001), AccessCyclic), -1);
    EXPECT_EQ(m.AddItem(0, 248, AreaHoldingRegisters, 1, AccessCyclic), -1);
    ASSERT_TRUE(m.SetOption(OptWideAddresses, 1));
    struct TCase {
        int32_t Slave, Address, Stored; // Stored 0: refused
    };
    const TCase cases[] = {
        {1, static_cast<int16_t>(40001), 40001}, // as a 16-bit argument carries it
        {1, 40001, 40001},                       // as a 32-bit record field carries it
        {1, static_cast<int16_t>(65535), 65535},
        {255, 1, 1},
        {1, 0, 0},
        {1, 65536, 0},
        {1, -32769, 0},
        {256, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Slave << " " << c.Address);
        const int32_t index = m.AddItem(0, c.Slave, AreaHoldingRegisters, c.Address, AccessCyclic);
        if (c.Stored == 0) {
            EXPECT_EQ(index, -1);
            continue;
        }
        ASSERT_GE(index, 0);
        int32_t def[5] = {};
        ASSERT_TRUE(m.GetItem(index, def));
        EXPECT_EQ(def[3], c.Stored);
        ASSERT_TRUE(m.SetItem(index, 0, c.Slave, AreaHoldingRegisters, c.Address, AccessCyclic));
        ASSERT_TRUE(m.GetItem(index, def));
        EXPECT_EQ(def[3], c.Stored);
    }
}

// The items were checked under one rule: while there are any, the rule stays.
TEST(WideAddresses, TheOptionChangesOnlyWithoutItems) {
    TModbusMaster m;
    ASSERT_GE(m.AddItem(0, 1, AreaHoldingRegisters, 1, AccessCyclic), 0);
    EXPECT_FALSE(m.SetOption(OptWideAddresses, 1));
    EXPECT_TRUE(m.SetOption(OptWideAddresses, 0)) << "no change";
    ASSERT_TRUE(m.ClearItems());
    ASSERT_TRUE(m.SetOption(OptWideAddresses, 1));
    ASSERT_GE(m.AddItem(0, 1, AreaHoldingRegisters, 50000, AccessCyclic), 0);
    EXPECT_FALSE(m.SetOption(OptWideAddresses, 0));
    EXPECT_EQ(m.GetOption(OptWideAddresses), 1);
}

// Builds every case twice from the same data, first with the default range and then with the wide
// one, so adu holds the wide result at the end.
TEST(WideAddresses, RequestChecksUseTheWholeRangeAndNeverWrap) {
    struct TCase {
        int Function, Address, Quantity;
        // Payload bytes: none for reads, two per register for function 16, and for function 15
        // enough whole bytes for the coils.
        size_t DataLength;
        // 0 means the request was built; otherwise it is the error for that function's address
        // check.
        int Narrow, Wide; // the result of each rule
    };
    // The last wire address is Address - 1 + Quantity - 1. For 65531 x6 that is 65535, which fits;
    // x7 gives 65536, which must be refused and not wrap to 0.
    const TCase cases[] = {
        {3, 10001, 1, 0, reReadAddress, 0},
        {3, 65535, 1, 0, reReadAddress, 0},              // wire 65534
        {3, 65531, 6, 0, reReadAddress, 0},              // up to wire 65535
        {3, 65531, 10, 0, reReadAddress, reReadAddress}, // wire 65530 + 10 runs past
        {3, 65536, 1, 0, reReadAddress, reReadAddress},
        {4, 9999, 5, 0, 0, 0}, // as written: the slave judges the end of its memory
        {5, 40001, 1, 2, reCoilAddress, 0},
        {6, 65535, 1, 2, reRegisterAddress, 0},
        {15, 65529, 8, 2, reCoilsAddress, 0},
        {15, 65529, 16, 2, reCoilsAddress, reCoilsAddress},
        {16, 65531, 6, 12, reRegistersAddress, 0},
        {16, 65531, 7, 14, reRegistersAddress, reRegistersAddress},
        {22, 65535, 1, 4, reMaskAddress, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Function << " at " << c.Address << " x" << c.Quantity);
        ByteString data(c.DataLength, '\0'), adu;
        EXPECT_EQ(BuildRequest(1, c.Function, c.Address, c.Quantity, data, adu), c.Narrow);
        tagRequestRange wide;
        wide.WideAddresses = true;
        EXPECT_EQ(BuildRequest(1, c.Function, c.Address, c.Quantity, data, adu, wide), c.Wide);
        if (c.Wide == 0) {
            // Bytes 2 and 3, after the unit id and function, carry the wire address high byte
            // first: 65535 goes out as FF FE. The casts come before the shift because char may be
            // signed and would spread its sign bit.
            EXPECT_EQ(static_cast<uint8_t>(adu[2]) << 8 | static_cast<uint8_t>(adu[3]),
                      c.Address - 1);
        }
    }
}

// Unit ids above 247 only in Modbus TCP frames, and only with the option.
TEST(WideAddresses, UnitIdsUpTo255OnlyOverModbusTcp) {
    struct TCase {
        int32_t Transport, Wide, Slave, Result;
    };
    // reSendFailed here means the slave number passed: the request got as far as sending, which
    // fails on the unopened line. reSlaveRange stops it earlier. Slave 247 on transport 1 shows
    // that the option leaves the ordinary limit in place there.
    const TCase cases[] = {
        {2, 1, 255, RequestErrorBase + reSendFailed},
        {2, 0, 248, RequestErrorBase + reSlaveRange},
        {1, 1, 248, RequestErrorBase + reSlaveRange},
        {1, 1, 247, RequestErrorBase + reSendFailed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Transport << " " << c.Wide << " " << c.Slave);
        TModbusMaster m;
        ASSERT_TRUE(m.SetParam(c.Transport, "127.0.0.1", 1, 20, 1, 1));
        // Accepted because this new master has no items yet.
        ASSERT_TRUE(m.SetOption(OptWideAddresses, c.Wide));
        ByteString data;
        EXPECT_EQ(m.ExecuteRequest(2, c.Slave, 3, 1, 1, data), c.Result); // the line is closed
    }
}

} // namespace wide_addresses_test

// Polling in serial framing over TCP (the TCP framing option) against pymodbus's TCP server
// with its RTU and ASCII framers, as a serial-to-Ethernet gateway: the poll passes' reads
// and writes through the exports.
#include <gtest/gtest.h>

#include "fixtures/links.h"
#include "fixtures/pymodbus_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace tcp_framing_api_test {

namespace {
// Polls nine items of a local pymodbus server through the exports, once for each link of the
// suite. The test sets framing and connection, fills the item table and starts polling, then waits
// for valid items before comparing values and waits again until two writes show in the server's
// memory. The channel's settings outlive a test, so TearDown undoes them.
constexpr int16_t Channel = 9;
constexpr int SlaveId = 17;

class TFramedPolling : public testing::TestWithParam<TLink> {
protected:
    // Runs also after a failed ASSERT. The body's slave object is already destroyed by then, while
    // polling may still be running until StopComm.
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_TCP_FRAMING, 0);
    }
    // True for an empty table too, so the items must be added before waiting on this.
    bool AllValid() {
        for (int16_t i = 0; i < QUENDA_ItemsCount(Channel); ++i)
            if (QUENDA_GetItemState(Channel, i) != 1) return false;
        return true;
    }
};

TEST_P(TFramedPolling, ReadsAndWritesTheSlavesMemory) {
    const TLink& link = GetParam();
    TPymodbusSlave slave(link.TcpFraming == 2 ? "tcp:rtu" : "tcp:ascii", SlaveId);
    ASSERT_TRUE(slave.WaitReady(15000));
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_TCP_FRAMING, link.TcpFraming), 1);
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", slave.Port(), 500, 10, 2));
    // Holding registers 5..8, coils 10..12, input register 20, discrete input 7.
    for (int16_t a = 5; a <= 8; ++a)
        ASSERT_GE(QUENDA_AddItem(Channel, 0, SlaveId, QUENDA_AREA_HOLDING_REGISTERS, a, 2), 0);
    for (int16_t a = 10; a <= 12; ++a)
        ASSERT_GE(QUENDA_AddItem(Channel, 0, SlaveId, QUENDA_AREA_COILS, a, 2), 0);
    ASSERT_GE(QUENDA_AddItem(Channel, 0, SlaveId, QUENDA_AREA_INPUT_REGISTERS, 20, 2), 0);
    ASSERT_GE(QUENDA_AddItem(Channel, 0, SlaveId, QUENDA_AREA_DISCRETE_INPUTS, 7, 2), 0);
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    ASSERT_TRUE(WaitUntil([&] { return AllValid(); }, 5000)) << link.Name;
    // Items count in the order added: 0..3 are the holding registers, 4..6 the coils, 7 the input
    // register, 8 the discrete input. Register a holds 1000 + a, so item 2, at address 7, reads
    // 1007.
    for (int16_t i = 0; i < 4; ++i) {
        uint16_t value = 0;
        ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, i, &value));
        EXPECT_EQ(value, 1005 + i) << link.Name;
    }
    const uint8_t bits[] = {0, 0, 1, 0}; // coils 10, 11, 12 (a % 3 == 0), input 7 (even)
    for (int16_t i = 0; i < 4; ++i) {
        uint8_t bit = 9;
        ASSERT_TRUE(
            QUENDA_GetBooleanValue(Channel, static_cast<int16_t>(i == 3 ? 8 : 4 + i), &bit));
        EXPECT_EQ(bit, bits[i]) << link.Name << " " << i;
    }
    uint16_t input = 0;
    ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, 7, &input));
    EXPECT_EQ(input, 2020) << link.Name;

    // Item 1 is register 6 and item 4 is coil 10; the server's lists count from zero, hence
    // registers[5] and coils[9] below. Both values differ from those read before, 1006 and 0.
    ASSERT_TRUE(QUENDA_SetDecimalValue(Channel, 1, 0x1234));
    ASSERT_TRUE(QUENDA_SetBooleanValue(Channel, 4, 1));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto registers = slave.Registers();
            const auto coils = slave.Coils();
            return registers.size() > 5 && registers[5] == 0x1234 && coils.size() > 9 &&
                   coils[9] == 1;
        },
        5000))
        << link.Name;
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 0) << link.Name;
}

INSTANTIATE_TEST_SUITE_P(SerialOverTcp, TFramedPolling, testing::ValuesIn(SerialOverTcpLinks()),
                         LinkName);
} // namespace

} // namespace tcp_framing_api_test

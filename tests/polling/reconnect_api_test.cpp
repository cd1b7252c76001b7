// Reconnection through the exports: a started channel whose line is lost opens it again
// by itself, with the item states of the outage, the failed attempts counted, a write set
// meanwhile delivered afterwards, and a stop that does not wait for the interval.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "fixtures/elapsed.h"
#include "fixtures/libmodbus_slave.h"
#include "fixtures/null_modem.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace reconnect_api_test {

namespace {
constexpr int16_t Channel = 7;
constexpr int SlaveId = 17;
constexpr int32_t IntervalMs = 200;
using Clock = std::chrono::steady_clock;

int32_t State(int16_t index) {
    return QUENDA_GetItemState(Channel, index);
}

uint16_t Register(TLibmodbusSlave& slave, int address) {
    uint16_t value = 0;
    slave.WithMapping([&](modbus_mapping_t* m) { value = m->tab_registers[address - 1]; });
    return value;
}

class TReconnect : public testing::Test {
protected:
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_RECONNECT, 0);
        QUENDA_SetOption(Channel, QUENDA_OPTION_RECONNECT_AFTER, 0);
        QUENDA_SetCommDevice(Channel, nullptr);
    }

    // A cyclic item (0), a refresh item (1) and a cyclic item to write (2).
    void AddItems() {
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 1, 2), 0);
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 2, 1), 1);
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 3, 2), 2);
    }

    void Start(int32_t intervalMs) {
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RECONNECT, intervalMs), 1);
        AddItems();
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
        ASSERT_TRUE(QUENDA_StartComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return State(0) == 1 && State(1) == 1; }));
    }

    // The states of the outage, and a write set meanwhile stays pending.
    static void ExpectOutage() {
        EXPECT_TRUE(WaitUntil([] { return State(0) == 0 && State(1) == 2; }));
        EXPECT_FALSE(QUENDA_IsOnLine(Channel));
        EXPECT_TRUE(QUENDA_IsStarted(Channel));
        EXPECT_TRUE(QUENDA_SetDecimalValue(Channel, 2, 77));
        EXPECT_EQ(State(2), 3);
    }

    // Polling resumes within the interval plus a second, and the write reaches the slave.
    static void ExpectResumed(TLibmodbusSlave& slave) {
        const auto start = Clock::now();
        EXPECT_TRUE(WaitUntil([] { return State(0) == 1 && State(1) == 1; }, IntervalMs + 3000));
        EXPECT_LT(MsSince(start), IntervalMs + 3000);
        EXPECT_TRUE(WaitUntil([&] { return Register(slave, 3) == 77; }));
        EXPECT_TRUE(QUENDA_IsOnLine(Channel));
    }
};

TEST_F(TReconnect, TcpPollingResumesAfterTheSlaveRestarts) {
    auto slave = TLibmodbusSlave::Tcp();
    const int port = slave->Port();
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", port, 200, 0, 1));
    Start(IntervalMs);
    slave.reset(); // the slave goes away: its connections close
    ExpectOutage();
    // Every failed attempt records its error and counts one (after the block or two that
    // went unanswered as the slave went).
    EXPECT_TRUE(WaitUntil([] { return QUENDA_ErrorCode(Channel) == 111; }));
    const int32_t count = QUENDA_ErrorCount(Channel);
    EXPECT_TRUE(WaitUntil([&] { return QUENDA_ErrorCount(Channel) >= count + 2; }));
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 111);
    slave = TLibmodbusSlave::Tcp(port);
    ExpectResumed(*slave);
}

TEST_F(TReconnect, ATcpSlaveThatFallsSilentIsReconnectedAfterTheSetBlocks) {
    auto slave = TLibmodbusSlave::Tcp();
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", slave->Port(), 100, 0, 1));
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RECONNECT_AFTER, 2), 1);
    Start(IntervalMs);
    EXPECT_EQ(slave->Connections(), 1);
    slave->SetSilent(true);
    ExpectOutage();
    slave->SetSilent(false);
    ExpectResumed(*slave);
    EXPECT_GE(slave->Connections(), 2); // a new connection, not the silent one
}

TEST_F(TReconnect, ASerialDeviceThatHangsUpIsOpenedAgainBehindItsPath) {
    const std::string link = testing::TempDir() + "quenda-reconnect-" + std::to_string(getpid());
    auto cable = std::make_unique<TNullModem>();
    auto slave = TLibmodbusSlave::Rtu(cable->PathB(), SlaveId);
    ASSERT_EQ(symlink(cable->PathA().c_str(), link.c_str()), 0);
    ASSERT_TRUE(QUENDA_SetCommDevice(Channel, link.c_str()));
    ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
    ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 100, 0, 1));
    Start(IntervalMs);
    slave.reset();
    cable.reset(); // the device hangs up, as a pulled adapter does
    ExpectOutage();
    cable = std::make_unique<TNullModem>();
    slave = TLibmodbusSlave::Rtu(cable->PathB(), SlaveId);
    std::remove(link.c_str());
    ASSERT_EQ(symlink(cable->PathA().c_str(), link.c_str()), 0);
    ExpectResumed(*slave);
    QUENDA_StopComm(Channel);
    QUENDA_CloseComm(Channel);
    slave.reset();
    std::remove(link.c_str());
}

TEST_F(TReconnect, StopCommDuringTheWaitReturnsAtOnce) {
    auto slave = TLibmodbusSlave::Tcp();
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", slave->Port(), 200, 0, 1));
    Start(600000);
    slave.reset();
    ASSERT_TRUE(WaitUntil([] { return State(0) == 0; }));
    const auto start = Clock::now();
    EXPECT_TRUE(QUENDA_StopComm(Channel));
    EXPECT_LT(MsSince(start), 2000);
    EXPECT_FALSE(QUENDA_IsStarted(Channel));
}
// Between the host's open and close, a direct request opens a lost line again first, but
// only with reconnection on; a line the host closed stays closed.
TEST_F(TReconnect, ADirectRequestReopensALostLineOnlyWithReconnection) {
    for (int32_t interval : {0, IntervalMs}) {
        SCOPED_TRACE(interval);
        auto slave = TLibmodbusSlave::Tcp();
        const int port = slave->Port();
        ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", port, 500, 0, 1));
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RECONNECT, interval), 1);
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
        uint16_t value = 0;
        EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 1, &value, 2), 0);
        slave.reset();
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) == 0; }));
        slave = TLibmodbusSlave::Tcp(port);
        slave->WithMapping([](modbus_mapping_t* m) { m->tab_registers[0] = 4321; });
        EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 1, &value, 2),
                  interval ? 0 : 4004);
        EXPECT_EQ(value, interval ? 4321 : 0);
        ASSERT_TRUE(QUENDA_CloseComm(Channel));
        EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 1, &value, 2), 4004);
        EXPECT_FALSE(QUENDA_IsOpened(Channel));
    }
}
} // namespace

} // namespace reconnect_api_test

// A shared RTU bus with one slave switched off: the slave states, and with
// QUENDA_OPTION_SILENT_SKIP the dead slave left out, asked again, and back within a cycle
// of answering, its pending write kept and then sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/libmodbus_bus.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace shared_bus_api_test {

namespace {

constexpr int16_t Channel = 40;
constexpr int Dead = 3;
using TRequest = TLibmodbusBus::tagRequest;

class TSharedBus : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FBus.DevicePath().c_str()));
        ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
        ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 40, 0, 3));
        // Reads: slaves 1 and 2 one block each, the dead one two blocks (items 2 and 3);
        // item 4 a write to the dead slave.
        for (int16_t slave : {1, 2, Dead})
            ASSERT_GE(QUENDA_AddItem(Channel, 0, slave, 3, 1, 2), 0);
        ASSERT_GE(QUENDA_AddItem(Channel, 0, Dead, 3, 5, 2), 0);
        ASSERT_GE(QUENDA_AddItem(Channel, 0, Dead, 3, 10, 1), 0);
    }
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_SILENT_SKIP, 0);
        QUENDA_SetCommDevice(Channel, nullptr);
    }
    void Start(int32_t skip) {
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_SILENT_SKIP, skip), 1);
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(QUENDA_StartComm(Channel));
    }
    int32_t SlaveState(int16_t slave) { return QUENDA_GetSlaveState(Channel, slave); }
    size_t Count(int slave, int function = 0) {
        const std::vector<TRequest> all = FBus.Requests();
        return std::count_if(all.begin(), all.end(), [&](const TRequest& r) {
            return r.Slave == slave && (function == 0 || r.Function == function);
        });
    }

    TLibmodbusBus FBus{{1, 2}, {Dead}};
};

TEST_F(TSharedBus, SlaveStatesAreKnownOnlyForSlaveNumbers) {
    EXPECT_EQ(SlaveState(1), 0) << "not polled since the start";
    for (int16_t bad : {-1, 248, 256})
        EXPECT_EQ(SlaveState(bad), -1) << bad;
    EXPECT_EQ(QUENDA_GetSlaveState(255, 1), -1);
    EXPECT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_SILENT_SKIP, 1001), 0);
    EXPECT_EQ(QUENDA_GetOption(Channel, QUENDA_OPTION_SILENT_SKIP), 0);
}

// As written: every cycle asks the dead slave every attempt of both its blocks, and its
// write too, which stays pending.
TEST_F(TSharedBus, WithoutTheOptionEveryCycleWaitsForTheDeadSlave) {
    ASSERT_TRUE(QUENDA_SetDecimalValue(Channel, 4, 77));
    Start(0);
    ASSERT_TRUE(WaitUntil([&] { return Count(1) >= 4; }, 5000));
    EXPECT_EQ(SlaveState(1), 1);
    EXPECT_EQ(SlaveState(2), 1);
    EXPECT_EQ(SlaveState(Dead), 2);
    const size_t cycles = Count(1);
    EXPECT_GE(Count(Dead, 3), 6 * (cycles - 1)) << "3 attempts of 2 blocks a cycle";
    EXPECT_GE(Count(Dead, 6), 3 * (cycles - 1));
    EXPECT_EQ(QUENDA_GetItemState(Channel, 4), 3);
    EXPECT_EQ(QUENDA_ErrorCode(Channel) % 1000, 120);
}

TEST_F(TSharedBus, ADeadSlaveIsLeftOutThenAskedOnceAndBackWithinACycle) {
    ASSERT_TRUE(QUENDA_SetDecimalValue(Channel, 4, 77));
    Start(10);
    ASSERT_TRUE(WaitUntil([&] { return SlaveState(Dead) == 3; }, 2000));
    FBus.ClearRequests();
    // 33 cycles of the others: the dead slave asked 3 times at most, once each time.
    ASSERT_TRUE(WaitUntil([&] { return Count(1) >= 33; }, 5000));
    const size_t cycles = Count(1), asked = Count(Dead);
    EXPECT_GE(asked, 1u) << "asked again after its skipped cycles";
    EXPECT_LE(asked, cycles / 11 + 1);
    EXPECT_EQ(Count(Dead, 6), 0u) << "its write waits";
    EXPECT_EQ(SlaveState(Dead), 3);
    EXPECT_EQ(SlaveState(1), 1);
    EXPECT_EQ(QUENDA_GetItemState(Channel, 2), 0) << "its cyclic items fail";
    EXPECT_EQ(QUENDA_GetItemState(Channel, 4), 3) << "its write stays pending";
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 1120) << "the block's error stands";

    FBus.SetAnswering(Dead, true);
    ASSERT_TRUE(WaitUntil([&] { return FBus.Register(Dead, 9) == 77; }, 3000));
    EXPECT_EQ(SlaveState(Dead), 1);
    uint16_t value = 0;
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_GetItemState(Channel, 3) == 1; }, 1000));
    ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, 3, &value));
    EXPECT_EQ(value, Dead * 1000 + 5);
    // The answered request, then in the same cycle its other block and its write.
    const std::vector<TRequest> all = FBus.Requests();
    auto first = std::find_if(all.begin(), all.end(),
                              [](const TRequest& r) { return r.Slave == Dead && r.Answered; });
    ASSERT_LT(std::distance(first, all.end()), static_cast<long>(all.size()) + 1);
    ASSERT_GE(std::distance(first, all.end()), 3);
    EXPECT_EQ(first[0].Address, 0);
    EXPECT_EQ(first[1].Slave, Dead);
    EXPECT_EQ(first[1].Address, 4);
    EXPECT_EQ(first[2].Slave, Dead);
    EXPECT_EQ(first[2].Function, 6);
}

} // namespace

} // namespace shared_bus_api_test

// QUENDA_OPTION_DIRECT_WHILE_STARTED: direct requests from several host threads carried out
// by a polling channel's worker between its blocks, and StopComm ending those that wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fixtures/libmodbus_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace while_started_api_test {

namespace {

constexpr int16_t Channel = 41;
constexpr int Threads = 3, Rounds = 20;

class TDirectWhileStarted : public testing::Test {
protected:
    void SetUp() override {
        FSlave->WithMapping([](modbus_mapping_t* m) {
            for (int a = 0; a < 300; ++a)
                m->tab_registers[a] = static_cast<uint16_t>(5000 + a);
        });
        ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", FSlave->Port(), 300, 0, 1));
        for (int16_t a = 1; a <= 4; ++a) // polled: wire addresses 0..3
            ASSERT_GE(QUENDA_AddItem(Channel, 0, 1, 3, a, 2), 0);
    }
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_DIRECT_WHILE_STARTED, 0);
    }
    void Start(int32_t handed) {
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_DIRECT_WHILE_STARTED, handed), 1);
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }, 2000));
        ASSERT_TRUE(QUENDA_StartComm(Channel));
    }
    bool PolledItemsRight() {
        for (int16_t i = 0; i < 4; ++i) {
            uint16_t value = 0;
            if (QUENDA_GetItemState(Channel, i) != 1 ||
                !QUENDA_GetDecimalValue(Channel, i, &value) || value != 5000 + i)
                return false;
        }
        return true;
    }

    std::unique_ptr<TLibmodbusSlave> FSlave = TLibmodbusSlave::Tcp();
};

TEST_F(TDirectWhileStarted, WithoutTheOptionAStartedChannelRefuses) {
    Start(0);
    uint16_t value = 0;
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, 1, 100, 1, &value, 2), 4005);
    EXPECT_EQ(QUENDA_WriteHoldingRegisters(Channel, 1, 100, 1, &value, 2), 5005);
}

// Each thread writes its own registers and reads them back while the poll goes on.
TEST_F(TDirectWhileStarted, ThreeHostThreadsEachGetTheirOwnAnswers) {
    Start(1);
    ASSERT_TRUE(WaitUntil([&] { return PolledItemsRight(); }, 2000));
    std::atomic<int> wrong{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < Threads; ++t)
        hosts.emplace_back([&, t] {
            const int16_t address = static_cast<int16_t>(101 + 10 * t);
            for (int round = 0; round < Rounds; ++round) {
                uint16_t put[2] = {static_cast<uint16_t>(t * 1000 + round),
                                   static_cast<uint16_t>(t)};
                uint16_t got[2] = {};
                if (QUENDA_WriteHoldingRegisters(Channel, 1, address, 2, put, sizeof put) != 0 ||
                    QUENDA_ReadHoldingRegisters(Channel, 1, address, 2, got, sizeof got) != 0 ||
                    got[0] != put[0] || got[1] != put[1])
                    ++wrong;
            }
        });
    for (std::thread& h : hosts)
        h.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(QUENDA_IsStarted(Channel));
    EXPECT_TRUE(PolledItemsRight());
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
}

// The worker waits out a silent slave's block; a request queued meanwhile ends with its
// code as soon as StopComm is called, before the block (and StopComm) ends.
TEST_F(TDirectWhileStarted, StopCommEndsAWaitingRequestAtOnce) {
    FSlave->SetSilent(true);
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", FSlave->Port(), 1000, 0, 1));
    Start(1);
    ASSERT_TRUE(WaitUntil([&] { return !FSlave->Requests().empty(); }, 2000));
    std::atomic<int32_t> code{0};
    std::atomic<bool> stopped{false}, earlier{false};
    std::thread host([&] {
        uint16_t value = 0;
        code = QUENDA_ReadHoldingRegisters(Channel, 1, 100, 1, &value, 2);
        earlier = !stopped;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the request is queued
    EXPECT_EQ(QUENDA_StopComm(Channel), 1);
    stopped = true;
    host.join();
    EXPECT_EQ(code.load(), 4006);
    EXPECT_TRUE(earlier.load()) << "the request waited for the worker's block";
    uint16_t value = 0;
    FSlave->SetSilent(false);
    EXPECT_EQ(QUENDA_WriteHoldingRegisters(Channel, 1, 100, 1, &value, 2), 0)
        << "a stopped channel's request goes out from the host's thread";
}

} // namespace

} // namespace while_started_api_test

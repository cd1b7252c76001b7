// The item lock as a host sees it, against a slave that takes about a second for every
// answer: a getter never waits for that exchange, even while a setter waits for it, and
// the setter, once the block has ended, goes before the worker's next block.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fixtures/elapsed.h"
#include "fixtures/scripted_slave.h"
#include "quenda.h"

namespace item_lock_api_test {

namespace {
using TClock = std::chrono::steady_clock;
constexpr int16_t Channel = 21;
constexpr int AnswerDelayMs = 1000;

TScriptReply Late(const std::string& adu) {
    return {{AnswerDelayMs, ScriptAnswer(TScriptFraming::Rtu, adu)}};
}
} // namespace

TEST(ItemLock, GetterPassesAWaitingSetterAndTheSetterGoesBeforeTheNextBlock) {
    auto slave = TScriptedSlave::Serial(TScriptFraming::Rtu);
    const std::string read("\x01\x03\x02\x00\x07", 5);
    const std::string write("\x01\x06\x00\x00\x04\xD2", 6); // register 1 := 1234
    slave->Script({Late(read), Late(write), Late(read)});
    ASSERT_EQ(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0), 1);
    ASSERT_EQ(QUENDA_SetCommDevice(Channel, slave->DevicePath().c_str()), 1);
    // No pause after a block: the worker's next block would follow at once.
    ASSERT_EQ(QUENDA_SetParam(Channel, 1, "", 502, 3 * AnswerDelayMs, 0, 1), 1);
    ASSERT_GE(QUENDA_AddItem(Channel, 0, 1, 3, 1, 2), 0);
    ASSERT_EQ(QUENDA_OpenComm(Channel), 1);
    ASSERT_EQ(QUENDA_StartComm(Channel), 1);
    ASSERT_TRUE(slave->WaitForRequests(1, 3000)); // the read block is now in progress

    const auto asked = TClock::now();
    std::atomic<bool> stored{false};
    double setterMs = 0;
    std::thread setter([&] {
        EXPECT_EQ(QUENDA_SetDecimalValue(Channel, 0, 1234), 1);
        setterMs = MsSince(asked);
        stored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stored) << "a setter waits for the block in progress";
    const auto got = TClock::now();
    uint16_t value = 0;
    EXPECT_EQ(QUENDA_GetDecimalValue(Channel, 0, &value), 1);
    EXPECT_LT(MsSince(got), 250) << "the getter waited for the exchange";
    EXPECT_FALSE(stored) << "the getter passed the setter that still waits";
    setter.join();
    EXPECT_GT(setterMs, AnswerDelayMs / 2) << "the setter returned before the block ended";

    // The block after the read is the write with the setter's value, not the next read.
    ASSERT_TRUE(slave->WaitForRequests(2, 3 * AnswerDelayMs));
    const std::string sent = slave->Requests()[1];
    EXPECT_EQ(sent.substr(0, write.size()), write);
    QUENDA_StopComm(Channel);
    QUENDA_CloseComm(Channel);
    QUENDA_ClearItems(Channel);
    QUENDA_SetCommDevice(Channel, "");
}

} // namespace item_lock_api_test

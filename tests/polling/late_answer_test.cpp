// An answer that arrives after its block's last attempt has timed out, during the pause
// before the next block, must never be delivered into the next block's items.
#include <gtest/gtest.h>
#include <unistd.h>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/scripted_slave.h"
#include "polling/items.h"

namespace {
constexpr int SlaveId = 17;

struct TLateCase {
    const char* Name;
    TScriptFraming Framing;
    int NextBlockSize; // registers in the block after the late one (the late one has 2)
};

class TLateAnswer : public testing::TestWithParam<TLateCase> {};

TEST_P(TLateAnswer, NeverReachesTheNextBlock) {
    const TLateCase& c = GetParam();
    auto slave = c.Framing == TScriptFraming::Tcp ? TScriptedSlave::Tcp()
                                                  : TScriptedSlave::Serial(c.Framing);
    TModbusMaster m;
    for (int a = 1; a <= 2; ++a)
        ASSERT_GE(m.AddItem(0, SlaveId, AreaHoldingRegisters, a, 2), 0);
    for (int a = 0; a < c.NextBlockSize; ++a)
        ASSERT_GE(m.AddItem(0, SlaveId, AreaHoldingRegisters, 10 + a, 2), 0);
    // Time-out 100 ms, one attempt, 300 ms pause after each block: the late answer comes
    // 200 ms after its request, 100 ms before the next block is sent.
    if (c.Framing == TScriptFraming::Tcp) {
        ASSERT_TRUE(m.SetParam(2, "127.0.0.1", slave->Port(), 100, 300, 1));
    } else {
        ASSERT_TRUE(m.SetCommDevice(slave->DevicePath()));
        ASSERT_TRUE(m.SetComm(1, c.Framing == TScriptFraming::Ascii ? 1 : 2, 115200, 0, 8, 0, 0));
        ASSERT_TRUE(m.SetParam(1, "", 502, 100, 300, 1));
    }
    ASSERT_TRUE(m.OpenComm());
    for (int i = 0; i < 200 && !m.IsOpened(); ++i)
        usleep(5000);
    ASSERT_TRUE(m.IsOpened());

    std::string next = Bytes({SlaveId, 3, 2 * c.NextBlockSize});
    for (int i = 0; i < c.NextBlockSize; ++i)
        next += Bytes({0x0B, 0x0B});
    slave->Script(
        {{{200, ScriptAnswer(c.Framing, Bytes({SlaveId, 3, 4, 0xAA, 0xAA, 0xAA, 0xAA}), 1)}},
         {{0, ScriptAnswer(c.Framing, next, 2)}}});
    m.PollReads(0, m.ItemsCount() - 1, false);

    ASSERT_EQ(slave->Requests().size(), 2u);
    EXPECT_EQ(m.ErrorCode(), 1120); // the first block timed out
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(m.GetItemState(i), StateUnread) << i;
    for (int i = 2; i < 2 + c.NextBlockSize; ++i) {
        EXPECT_EQ(m.Item(i)->Value.load(), 0x0B0B) << "item " << i;
        EXPECT_EQ(m.GetItemState(i), StateValid) << "item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framings, TLateAnswer,
    testing::Values(TLateCase{"RtuEqualBlocks", TScriptFraming::Rtu, 2},
                    TLateCase{"RtuLargerNextBlock", TScriptFraming::Rtu, 3},
                    TLateCase{"AsciiEqualBlocks", TScriptFraming::Ascii, 2},
                    TLateCase{"AsciiLargerNextBlock", TScriptFraming::Ascii, 3},
                    TLateCase{"TcpEqualBlocks", TScriptFraming::Tcp, 2},
                    TLateCase{"TcpLargerNextBlock", TScriptFraming::Tcp, 3}),
    [](const testing::TestParamInfo<TLateCase>& info) { return std::string(info.param.Name); });
} // namespace

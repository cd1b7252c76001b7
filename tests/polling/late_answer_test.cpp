// An answer that arrives after its block's last attempt has timed out, during the pause
// before the next block, must never be delivered into the next block's items.
#include <gtest/gtest.h>

#include <tuple>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/links.h"
#include "fixtures/scripted_slave.h"
#include "fixtures/wait_until.h"
#include "polling/items.h"

namespace late_answer_test {

namespace {
constexpr int SlaveId = 17;

// The link, and the registers in the block after the late one (the late one has 2).
using TLateCase = std::tuple<TLink, int>;

class TLateAnswer : public testing::TestWithParam<TLateCase> {};

TEST_P(TLateAnswer, NeverReachesTheNextBlock) {
    const TLink& link = std::get<0>(GetParam());
    const int nextBlockSize = std::get<1>(GetParam());
    auto slave =
        TcpLink(link) ? TScriptedSlave::Tcp(link.Slave) : TScriptedSlave::Serial(link.Slave);
    TModbusMaster m;
    ASSERT_TRUE(m.SetOption(OptTcpFraming, link.TcpFraming));
    for (int a = 1; a <= 2; ++a)
        ASSERT_GE(m.AddItem(0, SlaveId, AreaHoldingRegisters, a, 2), 0);
    for (int a = 0; a < nextBlockSize; ++a)
        ASSERT_GE(m.AddItem(0, SlaveId, AreaHoldingRegisters, 10 + a, 2), 0);
    // Time-out 100 ms, one attempt, 300 ms pause after each block: the late answer comes
    // 200 ms after its request, 100 ms before the next block is sent.
    if (TcpLink(link)) {
        ASSERT_TRUE(m.SetParam(2, "127.0.0.1", slave->Port(), 100, 300, 1));
    } else {
        ASSERT_TRUE(m.SetCommDevice(slave->DevicePath()));
        ASSERT_TRUE(m.SetComm(1, link.Mode, 115200, 0, 8, 0, 0));
        ASSERT_TRUE(m.SetParam(1, "", 502, 100, 300, 1));
    }
    ASSERT_TRUE(m.OpenComm());
    WaitUntil([&] { return m.IsOpened(); }, 1000);
    ASSERT_TRUE(m.IsOpened());

    std::string next = Bytes({SlaveId, 3, 2 * nextBlockSize});
    for (int i = 0; i < nextBlockSize; ++i)
        next += Bytes({0x0B, 0x0B});
    slave->Script(
        {{{200, ScriptAnswer(link.Slave, Bytes({SlaveId, 3, 4, 0xAA, 0xAA, 0xAA, 0xAA}), 1)}},
         {{0, ScriptAnswer(link.Slave, next, 2)}}});
    m.PollReads(0, m.ItemsCount() - 1, false);

    ASSERT_EQ(slave->Requests().size(), 2u);
    EXPECT_EQ(m.ErrorCode(), 1120); // the first block timed out
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(m.GetItemState(i), StateUnread) << i;
    for (int i = 2; i < 2 + nextBlockSize; ++i) {
        EXPECT_EQ(m.Item(i)->Value.load(), 0x0B0B) << "item " << i;
        EXPECT_EQ(m.GetItemState(i), StateValid) << "item " << i;
    }
}

std::string CaseName(const testing::TestParamInfo<TLateCase>& info) {
    return std::string(std::get<0>(info.param).Name) +
           (std::get<1>(info.param) == 2 ? "EqualBlocks" : "LargerNextBlock");
}

INSTANTIATE_TEST_SUITE_P(Framings, TLateAnswer,
                         testing::Combine(testing::ValuesIn(AllLinks()), testing::Values(2, 3)),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(SerialOverTcp, TLateAnswer,
                         testing::Combine(testing::ValuesIn(SerialOverTcpLinks()),
                                          testing::Values(2, 3)),
                         CaseName);
} // namespace

} // namespace late_answer_test

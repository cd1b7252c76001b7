// The six direct requests against independent Modbus slaves over every transport: reads
// return what the slave's memory holds, writes land in it, and the write frames carry the
// function codes and data the protocol defines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "direct_ops.h"
#include "direct_peers.h"

namespace peers_api_test {

namespace {

// Sends the direct requests to the slave MakePeer builds for a link and compares the caller's
// buffer with the slave's memory. Both fixtures build the peer, configure the channel and open it
// in that order, because opening uses the settings Configure made. One suite crosses the links
// with the rows of DirectOps; the other takes links only and checks the request bytes through
// LastRequest. The tests share one channel number, so TearDown closes it before the next test
// configures it again.
constexpr int16_t Channel = 7;

using TPeerCase = std::tuple<TLink, TDirectOp>;

class DirectPeers : public testing::TestWithParam<TPeerCase> {
protected:
    void SetUp() override {
        // A null peer means the slave did not start. The fatal assertion on it ends SetUp, and
        // gtest then skips the test body but still runs TearDown.
        FPeer = MakePeer(std::get<0>(GetParam()));
        ASSERT_TRUE(FPeer);
        FPeer->Configure(Channel);
        ASSERT_TRUE(OpenAndWait(Channel));
    }
    void TearDown() override { QUENDA_CloseComm(Channel); }

    const TDirectOp& Op() const { return std::get<1>(GetParam()); }
    // Destroyed with the fixture, after TearDown, so the channel is closed before the peer and its
    // cable go away.
    std::unique_ptr<TPeer> FPeer;
};

// Eleven elements cross a byte boundary for bits; the words cover both bytes' extremes.
const TElements Words = {0x1234, 0xABCD, 0x0000, 0xFFFF, 0x8001, 0x00FF,
                         0xFF00, 0x0102, 0x7FFF, 0x0001, 0x5555};
// Packed lowest bit first these make 0x8D and 0x05, the second byte using three of its bits.
const TElements Bits = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
constexpr int16_t Address = 41;

TEST_P(DirectPeers, ReadsOrWritesTheSlavesMemory) {
    const TElements& pattern = Op().Registers() ? Words : Bits;
    const auto count = static_cast<int16_t>(pattern.size());
    if (Op().Write) {
        const TElements& expected = pattern;
        TElements values = expected;
        // The slave must hold 1 here, not 7, since expected keeps the pattern's own value.
        if (!Op().Registers()) values[2] = 7; // any non-zero byte switches a coil on
        ASSERT_EQ(0, Op().Call(Channel, PeerSlaveId, Address, count, values, -1));
        EXPECT_EQ(expected, FPeer->Load(Op().Area, Address, count));
        TElements single = {Op().Registers() ? uint16_t{0x4321} : uint16_t{1}};
        // Quantity 1 uses a different function code. Element 61 lies outside the 41 to 51 just
        // written, so the first write cannot satisfy this check.
        ASSERT_EQ(0, Op().Call(Channel, PeerSlaveId, Address + 20, 1, single, -1));
        EXPECT_EQ(single, FPeer->Load(Op().Area, Address + 20, 1));
    } else {
        // The expected values come from Fill's return, not from pattern: a pymodbus peer ignores
        // the pattern and reports its presets, such as 1041 for holding register 41.
        const TElements expected = FPeer->Fill(Op().Area, Address, pattern);
        // One element more than asked: it must keep its value.
        TElements values(expected.size() + 1, 0x77);
        ASSERT_EQ(0, Op().Call(Channel, PeerSlaveId, Address, count, values, -1));
        // 0x77 fits in a byte, so the extra element survives CallDirect's copy through a uint8_t
        // buffer for the bit requests.
        TElements withSentinel = expected;
        withSentinel.push_back(0x77);
        EXPECT_EQ(withSentinel, values);
    }
}

std::string PeerCaseName(const testing::TestParamInfo<TPeerCase>& info) {
    return PeerName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).Name;
}

INSTANTIATE_TEST_SUITE_P(Transports, DirectPeers,
                         testing::Combine(testing::ValuesIn(AllLinks()),
                                          testing::ValuesIn(DirectOps())),
                         PeerCaseName);
INSTANTIATE_TEST_SUITE_P(SerialOverTcp, DirectPeers,
                         testing::Combine(testing::ValuesIn(SerialOverTcpLinks()),
                                          testing::ValuesIn(DirectOps())),
                         PeerCaseName);

class DirectWriteFrames : public testing::TestWithParam<TLink> {
protected:
    void SetUp() override {
        FPeer = MakePeer(GetParam());
        ASSERT_TRUE(FPeer);
        FPeer->Configure(Channel);
        ASSERT_TRUE(OpenAndWait(Channel));
    }
    void TearDown() override { QUENDA_CloseComm(Channel); }
    std::unique_ptr<TPeer> FPeer;
};

// Callers put the unit id first, to match what LastRequest returns.
ByteString Pdu(std::initializer_list<int> bytes) {
    ByteString s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// Register 5 is address 4 on the wire, and the value goes high byte first.
TEST_P(DirectWriteFrames, OneRegisterGoesOutAsFunction6) {
    uint16_t value = 0x1234;
    ASSERT_EQ(0, QUENDA_WriteHoldingRegisters(Channel, PeerSlaveId, 5, 1, &value, 2));
    EXPECT_EQ(Pdu({PeerSlaveId, 6, 0, 4, 0x12, 0x34}), FPeer->LastRequest());
    EXPECT_EQ(TElements{0x1234}, FPeer->Load(3, 5, 1));
}

TEST_P(DirectWriteFrames, TenCoilsFirstAndLastOnGoOutAsFunction15With0102) {
    uint8_t coils[10] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Coils switched on beforehand show that the zeros are really written. On a pymodbus peer this
    // changes nothing, but its presets already have coils 3, 6 and 9 on.
    FPeer->Fill(1, 1, TElements(10, 1));
    ASSERT_EQ(0, QUENDA_WriteCoilStatus(Channel, PeerSlaveId, 1, 10, coils, sizeof coils));
    // Coil 1 is bit 0 of the first data byte, giving 0x01; coil 10 is bit 1 of the second, giving
    // 0x02.
    EXPECT_EQ(Pdu({PeerSlaveId, 15, 0, 0, 0, 10, 2, 0x01, 0x02}), FPeer->LastRequest());
    EXPECT_EQ(TElements({1, 0, 0, 0, 0, 0, 0, 0, 0, 1}), FPeer->Load(1, 1, 10));
}

TEST_P(DirectWriteFrames, FiveCoilsGoOutWithByteCountOne) {
    uint8_t coils[5] = {1, 1, 0, 1, 0};
    ASSERT_EQ(0, QUENDA_WriteCoilStatus(Channel, PeerSlaveId, 33, 5, coils, sizeof coils));
    // Coils 1, 1, 0, 1, 0 add up to 1 + 2 + 8 = 0x0B, and five bits need one byte.
    EXPECT_EQ(Pdu({PeerSlaveId, 15, 0, 32, 0, 5, 1, 0x0B}), FPeer->LastRequest());
    EXPECT_EQ(TElements({1, 1, 0, 1, 0}), FPeer->Load(1, 33, 5));
}

std::string PeerLinkName(const testing::TestParamInfo<TLink>& info) {
    return PeerName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Transports, DirectWriteFrames, testing::ValuesIn(AllLinks()),
                         PeerLinkName);
INSTANTIATE_TEST_SUITE_P(SerialOverTcp, DirectWriteFrames, testing::ValuesIn(SerialOverTcpLinks()),
                         PeerLinkName);

} // namespace

} // namespace peers_api_test

// A byte that a slave sends after a clean answer, unasked, is thrown away before the next
// request goes out, so that it can never spoil that request's answer. The look at the line
// that a direct request makes first may stand in for the drain only while it saw nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/links.h"
#include "fixtures/scripted_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace stray_byte_api_test {

namespace {

constexpr int16_t Channel = 21;
constexpr int SlaveId = 5;

class TStrayByte : public testing::TestWithParam<TLink> {
protected:
    void SetUp() override {
        const TLink& link = GetParam();
        FSlave =
            TcpLink(link) ? TScriptedSlave::Tcp(link.Slave) : TScriptedSlave::Serial(link.Slave);
        ASSERT_TRUE(QUENDA_SetOption(Channel, QUENDA_OPTION_TCP_FRAMING, link.TcpFraming));
        if (TcpLink(link)) {
            ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", FSlave->Port(), 1000, 0, 1));
        } else {
            ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FSlave->DevicePath().c_str()));
            ASSERT_TRUE(
                QUENDA_SetComm(Channel, 1, static_cast<int16_t>(link.Mode), 115200, 0, 8, 0, 0));
            ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 1000, 0, 1));
        }
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }, 2000));
    }
    void TearDown() override {
        QUENDA_CloseComm(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_TCP_FRAMING, 0);
    }

    // The answer to the n-th request of the channel: one register holding value.
    std::string Answer(int n, int value) const {
        return ScriptAnswer(GetParam().Slave, Bytes({SlaveId, 3, 2, 0, value}), n);
    }
    int32_t ReadOne(uint16_t& value) {
        return QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 1, &value, sizeof value);
    }

    std::unique_ptr<TScriptedSlave> FSlave;
};

TEST_P(TStrayByte, AfterACleanAnswerIsDrainedBeforeTheNextRequest) {
    // The stray byte comes 20 ms after the first answer, well before the second request:
    // the pause leaves room for a slow host (an emulator) to send it late.
    FSlave->Script({{{0, Answer(1, 0x11)}, {20, Bytes({0x55})}}, {{0, Answer(2, 0x22)}}});
    uint16_t value = 0;
    ASSERT_EQ(ReadOne(value), 0);
    EXPECT_EQ(value, 0x11);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(ReadOne(value), 0);
    EXPECT_EQ(value, 0x22);
    EXPECT_EQ(FSlave->Requests().size(), 2u);
}

std::vector<TLink> Links() {
    std::vector<TLink> links = AllLinks();
    for (const TLink& link : SerialOverTcpLinks())
        links.push_back(link);
    return links;
}

INSTANTIATE_TEST_SUITE_P(Links, TStrayByte, testing::ValuesIn(Links()), LinkName);

} // namespace

} // namespace stray_byte_api_test

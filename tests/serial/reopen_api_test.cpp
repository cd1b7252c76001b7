// A serial channel reopened again and again on one pseudo-terminal, with every parity and
// both character sizes a host uses: a pseudo-terminal takes any framing, so every open must
// succeed the same way, not only the first one after the line was created.
#include <gtest/gtest.h>

#include "fixtures/scripted_slave.h"
#include "quenda.h"

namespace reopen_api_test {

namespace {
constexpr int16_t Channel = 14;
constexpr int Rounds = 5;

struct TLineCase {
    int16_t Mode; // 1 ASCII, 2 RTU
    uint8_t DataBits;
    TScriptFraming Framing;
};
} // namespace

TEST(SerialReopen, EveryOpenWithAnyParityAndSizeSucceedsAndExchanges) {
    const std::string answer("\x11\x03\x02\x12\x34", 5); // slave 17, one register 0x1234
    for (const TLineCase& line :
         {TLineCase{2, 8, TScriptFraming::Rtu}, TLineCase{1, 7, TScriptFraming::Ascii}}) {
        auto slave = TScriptedSlave::Serial(line.Framing);
        for (uint8_t parity = 0; parity <= 4; ++parity) {
            SCOPED_TRACE(testing::Message()
                         << "data bits " << int(line.DataBits) << ", parity " << int(parity));
            slave->Script(std::vector<TScriptReply>(
                Rounds, TScriptReply{{0, ScriptAnswer(line.Framing, answer)}}));
            ASSERT_EQ(QUENDA_SetComm(Channel, 1, line.Mode, 19200, parity, line.DataBits, 0, 0), 1);
            ASSERT_EQ(QUENDA_SetParam(Channel, 1, "", 502, 1000, 0, 1), 1);
            ASSERT_EQ(QUENDA_SetCommDevice(Channel, slave->DevicePath().c_str()), 1);
            for (int round = 0; round < Rounds; ++round) {
                SCOPED_TRACE(testing::Message() << "open " << round + 1);
                ASSERT_EQ(QUENDA_OpenComm(Channel), 1);
                uint16_t value = 0;
                EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, 17, 1, 1, &value, sizeof value), 0);
                EXPECT_EQ(value, 0x1234);
                ASSERT_EQ(QUENDA_CloseComm(Channel), 1);
            }
        }
    }
    QUENDA_SetCommDevice(Channel, "");
}

} // namespace reopen_api_test

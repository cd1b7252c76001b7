// Serial framing over TCP (the TCP framing option): the frames and rules of a serial line
// on a TCP socket, as through a serial-to-Ethernet gateway.
#include <gtest/gtest.h>

#include "protocol/request_errors.h"
#include "scripted_channel.h"

namespace serial_over_tcp_test {

namespace {
constexpr int NoAnswer = RequestErrorBase + reNoAnswer;
const std::string ReadAnswer = Bytes({0x01, 0x03, 0x02, 0x00, 0x0A});

class SerialFraming : public testing::TestWithParam<TLink> {};
class SlaveZero : public testing::TestWithParam<TLink> {};

// The serial lines and serial framing over TCP, side by side.
std::vector<TLink> SerialFramedLinks() {
    std::vector<TLink> links = LinksWhere(SerialLink);
    links.insert(links.end(), SerialOverTcpLinks().begin(), SerialOverTcpLinks().end());
    return links;
}

// The framed answer with its checksum spoilt: RTU's CRC, or one digit of ASCII's LRC.
std::string BadChecksum(const TLink& link, const std::string& adu) {
    std::string framed = ScriptAnswer(link.Slave, adu);
    const size_t at = framed.size() - (link.Slave == TScriptFraming::Ascii ? 3 : 1);
    framed[at] = framed[at] == '0' ? '1' : static_cast<char>(framed[at] ^ 0x01);
    return framed;
}
} // namespace

// What a serial line ignores is ignored over TCP too: the attempt times out and the next
// one takes the good answer.
TEST_P(SerialFraming, SpoiltAndForeignAnswersAreNoAnswer) {
    const TLink& f = GetParam();
    const struct {
        const char* Name;
        std::string Answer;
    } spoilt[] = {
        {"bad checksum", BadChecksum(f, ReadAnswer)},
        {"foreign slave", ScriptAnswer(f.Slave, Bytes({0x02, 0x03, 0x02, 0x00, 0x0A}))},
        {"Modbus TCP frame", ScriptAnswer(TScriptFraming::Tcp, ReadAnswer, 0)},
        {"surplus byte", ScriptAnswer(f.Slave, ReadAnswer) + "\x01"},
    };
    for (const auto& s : spoilt) {
        TScriptedChannel c(f, 60, 10, 2);
        c.Slave->Script({{{0, s.Answer}}, {{0, ScriptAnswer(f.Slave, ReadAnswer)}}});
        ByteString data;
        EXPECT_EQ(c.Execute(1, 3, 1, 1, data), 0) << f.Name << " " << s.Name;
        EXPECT_EQ(data, Bytes({0x00, 0x0A})) << f.Name << " " << s.Name;
        EXPECT_EQ(c.Slave->Requests().size(), 2u) << f.Name << " " << s.Name;
    }
}

// Serial framing keeps a serial bus's slave addresses: the wide-address option's unit ids
// 248..255 belong to Modbus TCP frames only.
TEST_P(SerialFraming, SlavesAbove247AreRefusedEvenWithWideAddresses) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 60, 10, 1);
    ASSERT_TRUE(c.Master.SetOption(OptWideAddresses, 1));
    ByteString data;
    EXPECT_EQ(c.Execute(255, 3, 1, 1, data), RequestErrorBase + reSlaveRange) << f.Name;
    c.Slave->Script({{{0, ScriptAnswer(f.Slave, Bytes({247, 0x03, 0x02, 0x00, 0x0A}))}}});
    EXPECT_EQ(c.Execute(247, 3, 1, 1, data), 0) << f.Name;
    EXPECT_EQ(c.Slave->Requests().size(), 1u) << f.Name;
}

// With the broadcast option a direct write to slave 0 goes out once and is not awaited in
// serial framing; a Modbus TCP channel still awaits unit 0's answer.
TEST_P(SlaveZero, AWriteToSlaveZeroIsABroadcastInSerialFramingOnly) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 150, 10, 2);
    ASSERT_TRUE(c.Master.IsOpened());
    c.Master.CloseComm(); // options change only on a channel that is not started
    ASSERT_TRUE(c.Master.SetOption(OptBroadcast, 1));
    ASSERT_TRUE(c.Master.SetOption(OptBroadcastDelay, 40));
    ASSERT_TRUE(c.Master.OpenComm());
    ASSERT_TRUE(WaitUntil([&] { return c.Master.IsOpened(); }, 2000));
    const bool serial = f.Slave != TScriptFraming::Tcp;
    ByteString data = Bytes({0x12, 0x34});
    EXPECT_EQ(c.Master.ExecuteRequest(f.Mode, 0, 6, 1, 1, data, true), serial ? 0 : NoAnswer)
        << f.Name;
    ASSERT_TRUE(c.Slave->WaitForRequests(serial ? 1 : 2, 1000)) << f.Name;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto requests = c.Slave->Requests();
    ASSERT_EQ(requests.size(), serial ? 1u : 2u) << f.Name;
    const std::string adu = Bytes({0x00, 0x06, 0x00, 0x00, 0x12, 0x34});
    EXPECT_EQ(requests[0], ScriptAnswer(f.Slave, adu, 1)) << f.Name;
}

// On a serial line the channel's mode alone frames: the option is for TCP channels.
TEST(SerialFramingOption, LeavesASerialLineAlone) {
    TLink link = AllLinks()[0]; // RTU on a pseudo-terminal
    link.TcpFraming = 1;        // ASCII, were it a TCP channel
    TScriptedChannel c(link, 500, 10, 1);
    c.Slave->Script({{{0, ScriptAnswer(link.Slave, ReadAnswer)}}});
    ByteString data;
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), 0);
    EXPECT_EQ(c.Slave->Requests(), std::vector<std::string>{link.ExampleRequest});
}

INSTANTIATE_TEST_SUITE_P(Links, SerialFraming, testing::ValuesIn(SerialFramedLinks()), LinkName);
INSTANTIATE_TEST_SUITE_P(Links, SlaveZero, testing::ValuesIn(AllLinks()), LinkName);
INSTANTIATE_TEST_SUITE_P(SerialOverTcp, SlaveZero, testing::ValuesIn(SerialOverTcpLinks()),
                         LinkName);

} // namespace serial_over_tcp_test

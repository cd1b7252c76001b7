// quenda-sim's device identification (43/14) and read/write multiple registers (23): the
// answers themselves, and a session of the library's requests against the program over
// TCP and RTU, with the identification set by options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/wait_until.h"
#include "process.h"
#include "protocol/codecs.h"
#include "sim_identity.h"
#include "sim_pdu.h"

namespace sim_identity_test {

namespace {

// A request PDU of function 43/14.
ByteString Ask(int readCode, int objectId) {
    return Bytes({0x2B, 0x0E, readCode, objectId});
}
// The head of an answer PDU.
ByteString Head(int readCode, int conformity, bool more, int next, int count) {
    return Bytes({0x2B, 0x0E, readCode, conformity, more ? 0xFF : 0, next, count});
}
ByteString Object(int id, const std::string& value) {
    return Bytes({id, static_cast<int>(value.size())}) + value;
}

} // namespace

TEST(SimIdentity, AnswersByCategoryWithMoreFollows) {
    tagSimIdentity identity;
    identity.Objects = {{0, "V"}, {1, "P"}, {2, "R"}, {5, "M"}};
    for (int id = 0x80; id <= 0x82; ++id)
        identity.Objects[id] = std::string(100, static_cast<char>(id - 0x80 + 'a'));
    const ByteString basic = Object(0, "V") + Object(1, "P") + Object(2, "R");
    const struct {
        const char* Name;
        ByteString Request, Answer;
    } cases[] = {
        {"basic", Ask(1, 0), Head(1, 0x83, false, 0, 3) + basic},
        {"basic from 1", Ask(1, 1), Head(1, 0x83, false, 0, 2) + Object(1, "P") + Object(2, "R")},
        {"regular", Ask(2, 0), Head(2, 0x83, false, 0, 4) + basic + Object(5, "M")},
        {"an unknown start restarts", Ask(2, 4),
         Head(2, 0x83, false, 0, 4) + basic + Object(5, "M")},
        // Two objects of 100 fit beside the regular ones, the third follows.
        {"extended", Ask(3, 0),
         Head(3, 0x83, true, 0x82, 6) + basic + Object(5, "M") +
             Object(0x80, std::string(100, 'a')) + Object(0x81, std::string(100, 'b'))},
        {"extended, next", Ask(3, 0x82),
         Head(3, 0x83, false, 0, 1) + Object(0x82, std::string(100, 'c'))},
        {"one object", Ask(4, 5), Head(4, 0x83, false, 0, 1) + Object(5, "M")},
        {"an unknown object", Ask(4, 6), Bytes({0xAB, 2})},
        {"read code 5", Ask(5, 0), Bytes({0xAB, 3})},
        {"MEI type 13", Bytes({0x2B, 0x0D, 1, 0}), Bytes({0xAB, 1})},
    };
    TSimMemory memory;
    for (const auto& c : cases)
        EXPECT_EQ(Hex(AnswerPdu(memory, 1, c.Request, identity)), Hex(c.Answer)) << c.Name;
    identity.Objects.erase(0x80);
    identity.Objects.erase(0x81);
    identity.Objects.erase(0x82);
    EXPECT_EQ(ByteAt(AnswerPdu(memory, 1, Ask(1, 0), identity), 3), 0x82) << "regular only";
}

TEST(SimIdentity, ReadWriteWritesBeforeItReads) {
    TSimMemory memory;
    // Read 2 from wire address 9, write 0xBEEF to wire address 10.
    EXPECT_EQ(Hex(AnswerPdu(memory, 1, Bytes({23, 0, 9, 0, 2, 0, 10, 0, 1, 2, 0xBE, 0xEF}))),
              Hex(Bytes({23, 4, 0, 10, 0xBE, 0xEF})));
    EXPECT_EQ(Hex(AnswerPdu(memory, 1, Bytes({23, 0, 9, 0, 2, 0, 10, 0, 1, 4, 0xBE, 0xEF}))),
              Hex(Bytes({0x97, 3})));
    EXPECT_EQ(Hex(AnswerPdu(memory, 1, Bytes({23, 0, 9, 0, 126, 0, 10, 0, 1, 2, 0, 1}))),
              Hex(Bytes({0x97, 3})));
}

TEST(SimIdentity, ObjectOptionsSayWhatIsWrong) {
    tagSimIdentity identity;
    EXPECT_EQ(ParseSimObject("0x80=meter", identity), "");
    EXPECT_EQ(ParseSimObject("3=http://example.org", identity), "");
    EXPECT_EQ(identity.Objects[0x80], "meter");
    EXPECT_EQ(identity.Objects[3], "http://example.org");
    for (const char* bad : {"7=x", "0x7F=x", "2=x", "0x100=x", "x=1", "0x80"})
        EXPECT_NE(ParseSimObject(bad, identity).find("--object takes ID=TEXT"), std::string::npos)
            << bad;
    EXPECT_NE(ParseSimObject("0x81=" + std::string(245, 'x'), identity), "");
}

// The options reach the library's requests on both transports; 17 and 22 still answered.
TEST(SimIdentity, TheLibraryReadsWhatTheOptionsSet) {
    const std::string longer(200, 'z');
    for (const char* transport : {"--tcp", "--rtu"}) {
        SCOPED_TRACE(transport);
        TSimulator sim({transport, "--port", "0", "--vendor", "Example Works", "--product-code",
                        "EW-7", "--revision", "3.1", "--object", "5=Model 7", "--object",
                        "0x80=" + longer, "--object", "0x81=" + longer});
        TModbusMaster m;
        if (sim.Port() > 0) {
            ASSERT_TRUE(m.SetParam(2, "127.0.0.1", sim.Port(), 500, 10, 1));
        } else {
            ASSERT_TRUE(m.SetCommDevice(sim.Device()));
            ASSERT_TRUE(m.SetComm(1, 2, 19200, 2, 8, 0, 0));
            ASSERT_TRUE(m.SetParam(1, "", 502, 500, 10, 1));
        }
        ASSERT_TRUE(m.OpenComm());
        ASSERT_TRUE(WaitUntil([&] { return m.IsOpened(); }, 2000));
        std::vector<uint8_t> data(1024);
        int32_t length = 0;
        // Extended: the two long objects need a second answer.
        ASSERT_EQ(m.ReadDeviceIdentification(1, 3, 0, data.data(), 1024, &length), 0);
        const ByteString expected = Bytes({0x83}) + Object(0, "Example Works") + Object(1, "EW-7") +
                                    Object(2, "3.1") + Object(4, "QUENDA simulated slave") +
                                    Object(5, "Model 7") + Object(0x80, longer) +
                                    Object(0x81, longer);
        EXPECT_EQ(Hex(ByteString(data.begin(), data.begin() + length)), Hex(expected));
        uint16_t read[2] = {};
        const uint16_t value = 0x1234;
        EXPECT_EQ(m.ReadWriteRegisters(1, 30, 2, read, sizeof read, 31, 1, &value), 0);
        EXPECT_EQ(read[0], 30);
        EXPECT_EQ(read[1], 0x1234);
        EXPECT_EQ(m.MaskWriteRegister(1, 31, 0xFF00, 0x0056), 0);
        EXPECT_EQ(m.ReadHoldingRegisters(1, 31, 1, read, 2), 0);
        EXPECT_EQ(read[0], 0x1256);
        EXPECT_EQ(m.ReportSlaveId(1, data.data(), 1024, &length), 0);
        EXPECT_EQ(ByteString(data.begin() + 2, data.begin() + length), "quenda-sim");
        m.CloseComm();
    }
}

} // namespace sim_identity_test

/*
 * Covers a request from argument check to answer check without a peer. The channel tests call
 * ExecuteRequest on a line that was never opened and read the frames from the trace, which shows
 * what would go out, how often and with which transaction id. The table tests then call
 * BuildRequest and CheckAnswer directly, on the slave address and PDU without any framing. In
 * requests, address and quantity change their meaning with the function code: code 8 takes its
 * subfunction in address, and code 43 its read code and object id in the two.
 */
#include <gtest/gtest.h>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/links.h"
#include "protocol/answer_check.h"
#include "protocol/request_builder.h"
#include "protocol/request_errors.h"

namespace request_test {

namespace {
// Keeps sent frames only, direction 0. The bytes are copied with their length because frames
// contain zero bytes, which would cut short a plain C string.
void QUENDA_CALLBACK Record(void* context, int32_t direction, const uint8_t* bytes, int32_t length,
                            int64_t) {
    if (direction == 0)
        static_cast<std::vector<std::string>*>(context)->emplace_back(
            reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// A channel whose line is closed: every send fails, and the trace keeps what was sent.
struct TClosedChannel {
    // The master's trace holds the address of Sent, so a channel must stay where it was built for
    // as long as it is used.
    TModbusMaster Master;
    std::vector<std::string> Sent;
    explicit TClosedChannel(int transport, int retries = 3) {
        // The short time-out of 20 ms and pause of 1 ms keep the repeated attempts quick; OpenComm
        // is not called, so the line stays closed.
        Master.SetParam(transport, "127.0.0.1", 1, 20, 1, retries);
        Master.SetTrace(Record, &Sent);
    }
};

class Request : public testing::TestWithParam<TLink> {};
} // namespace

TEST_P(Request, TheExampleFrameIsSentByteExactOnEveryAttempt) {
    const TLink& f = GetParam();
    TClosedChannel channel(f.Transport);
    ByteString data;
    EXPECT_EQ(channel.Master.ExecuteRequest(f.Mode, 1, 3, 1, 1, data),
              RequestErrorBase + reSendFailed)
        << f.Name;
    // Three retries mean three sends in all, not one send and three repeats.
    EXPECT_EQ(channel.Sent, std::vector<std::string>(3, f.ExampleRequest)) << f.Name;
    // One id serves all three attempts of a TCP request, and serial requests do not use up an id.
    EXPECT_EQ(channel.Master.TransactionId(), f.Transport == 2 ? 1 : 0) << f.Name;
}

TEST(Request, TheTransactionIdWrapsAndRetriesZeroStillSendsOnce) {
    TClosedChannel channel(2, 0);
    // The id is advanced before the frame is built, so 0xFFFF makes this request go out with 0.
    channel.Master.SetTransactionId(0xFFFF);
    ByteString data;
    channel.Master.ExecuteRequest(2, 1, 3, 1, 1, data);
    // Stops here if nothing was sent, since the next line reads the first frame.
    ASSERT_EQ(channel.Sent.size(), 1u);
    EXPECT_EQ(channel.Sent[0].substr(0, 2), Bytes({0, 0}));
    EXPECT_EQ(channel.Master.TransactionId(), 0);
}

// A refused request must leave no trace: nothing sent, no transaction id used and the caller's
// data unchanged.
TEST_P(Request, ArgumentErrorsSendNothing) {
    const std::string on = Bytes({0xFF, 0}), two = Bytes({0, 1}), four = Bytes({1, 2, 3, 4});
    // Many cases sit just past a limit whose last valid value is accepted in PduOfEachCode:
    // address 10001, 1969 coils, 124 registers, and for code 23 a read of 126 or a write of 122
    // registers. For 17 coils, 3 bytes or 4 padded ones are right, so 2 and 5 are refused. In code
    // 23's data 0x27 0x11 is write address 10001, and a write quantity of 2 needs 4 value bytes,
    // not 2.
    struct {
        int Slave, Function, Address, Quantity;
        std::string Data;
        int Error;
    } cases[] = {
        {-1, 3, 1, 1, "", reSlaveRange},
        {248, 3, 1, 1, "", reSlaveRange},
        {1, 0, 1, 1, "", reFunctionRange},
        {1, 25, 1, 1, "", reFunctionRange},
        {1, 3, 0, 1, "", reReadAddress},
        {1, 1, 10001, 1, "", reReadAddress},
        {1, 4, 1, 0, "", reReadQuantity},
        {1, 5, 0, 0, on, reCoilAddress},
        {1, 5, 1, 0, Bytes({0xFF, 0, 0}), reCoilDataLength},
        {1, 5, 1, 0, Bytes({1, 0}), reCoilValue},
        {1, 6, 10001, 0, two, reRegisterAddress},
        {1, 6, 1, 0, "x", reRegisterDataLength},
        {1, 8, 1, 0, two, reDiagSubfunction},
        {1, 8, 2, 0, "", reDiagDataLength},
        {1, 15, 0, 1, "\x01", reCoilsAddress},
        {1, 15, 1, 1, "", reCoilsDataLength},
        {1, 15, 1, 17, two, reCoilsDataLength},
        {1, 15, 1, 17, "12345", reCoilsDataLength},
        {1, 15, 1, -1, "", reCoilsDataLength},
        // One more than a write request may carry: its frame would outgrow 256 bytes.
        {1, 15, 1, 1969, std::string(247, '\0'), reCoilsDataLength},
        {1, 16, 1, 124, std::string(248, '\0'), reRegistersDataLength},
        {1, 16, 0, 1, two, reRegistersAddress},
        {1, 16, 1, 2, two, reRegistersDataLength},
        {1, 22, 0, 0, four, reMaskAddress},
        {1, 22, 1, 0, two, reMaskDataLength},
        {1, 42, 1, 1, "", reFunctionRange},
        {1, 44, 1, 1, "", reFunctionRange},
        // 23: write address 5 and quantity 1 first in data, then the value.
        {1, 23, 0, 1, Bytes({0, 5, 0, 1, 0, 9}), reReadWriteReadAddress},
        {1, 23, 1, 126, Bytes({0, 5, 0, 1, 0, 9}), reReadWriteReadQuantity},
        {1, 23, 1, 0, Bytes({0, 5, 0, 1, 0, 9}), reReadWriteReadQuantity},
        {1, 23, 1, 1, Bytes({0x27, 0x11, 0, 1, 0, 9}), reReadWriteWriteAddress},
        {1, 23, 1, 1, Bytes({0, 5, 0, 2, 0, 9}), reReadWriteWriteData},
        {1, 23, 1, 1, Bytes({0, 5, 0, 0}), reReadWriteWriteData},
        {1, 23, 1, 1, Bytes({0, 5, 0, 122}) + std::string(244, '\0'), reReadWriteWriteData},
        {1, 23, 1, 1, Bytes({0, 5}), reReadWriteWriteData},
        // 43: the read code in address, the object id in quantity.
        {1, 43, 0, 0, "", reDeviceIdRequest},
        {1, 43, 5, 0, "", reDeviceIdRequest},
        {1, 43, 4, 256, "", reDeviceIdRequest},
        {1, 43, 4, -1, "", reDeviceIdRequest},
    };
    const TLink& f = GetParam();
    for (const auto& c : cases) {
        // A new channel for each case, so that an empty trace and a transaction id of 0 speak for
        // this case alone.
        TClosedChannel channel(f.Transport);
        ByteString data = c.Data;
        EXPECT_EQ(
            channel.Master.ExecuteRequest(f.Mode, c.Slave, c.Function, c.Address, c.Quantity, data),
            RequestErrorBase + c.Error)
            << f.Name << " code " << c.Function << " error " << c.Error;
        EXPECT_TRUE(channel.Sent.empty());
        EXPECT_EQ(channel.Master.TransactionId(), 0);
        EXPECT_EQ(data, c.Data);
    }
}

TEST(Request, AnUnknownSerialModeSendsNothing) {
    TClosedChannel serial(1);
    ByteString data;
    // Mode 3 is neither ASCII (1) nor RTU (2), so there is no framing for the request even though
    // its arguments are valid.
    EXPECT_EQ(serial.Master.ExecuteRequest(3, 1, 3, 1, 1, data), RequestErrorBase + reFraming);
    EXPECT_TRUE(serial.Sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Links, Request, testing::ValuesIn(AllLinks()), LinkName);

TEST(Request, PduOfEachCode) {
    // Data addresses count from 1 in the call and from 0 on the wire: 10000 is sent as 9999,
    // 0x270F. Code 8's subfunction and code 43's read code and object id go out unchanged. Codes
    // 7, 9 and 17 send the function byte alone and ignore the other arguments. For code 23 both
    // addresses are lowered, 3 to 2 and 5 to 4, and a byte count that the caller did not give is
    // put in front of the values.
    struct {
        int Function, Address, Quantity;
        std::string Data, Pdu;
    } cases[] = {
        {1, 1, 8, "", Bytes({1, 0, 0, 0, 8})},
        {2, 10000, 1, "", Bytes({2, 0x27, 0x0F, 0, 1})},
        {4, 5, 125, "", Bytes({4, 0, 4, 0, 125})},
        {5, 3, 0, Bytes({0xFF, 0}), Bytes({5, 0, 2, 0xFF, 0})},
        {5, 3, 0, Bytes({0, 0}), Bytes({5, 0, 2, 0, 0})},
        {6, 2, 0, Bytes({0x12, 0x34}), Bytes({6, 0, 1, 0x12, 0x34})},
        {8, 0, 0, Bytes({0xA5, 0x37}), Bytes({8, 0, 0, 0xA5, 0x37})},
        {16, 1, 2, Bytes({0, 1, 0, 2}), Bytes({16, 0, 0, 0, 2, 4, 0, 1, 0, 2})},
        {22, 4, 0, Bytes({0, 0xF2, 0, 0x25}), Bytes({22, 0, 3, 0, 0xF2, 0, 0x25})},
        {7, 9, 9, "ignored", Bytes({7})},
        {17, 9, 9, "", Bytes({17})},
        {9, 9, 9, "", Bytes({9})},
        {23, 3, 2, Bytes({0, 5, 0, 1, 0x12, 0x34}),
         Bytes({23, 0, 2, 0, 2, 0, 4, 0, 1, 2, 0x12, 0x34})},
        {23, 1, 125, Bytes({0, 1, 0, 121}) + std::string(242, '\x33'),
         Bytes({23, 0, 0, 0, 125, 0, 0, 0, 121, 242}) + std::string(242, '\x33')},
        {43, 3, 0x80, "", Bytes({43, 14, 3, 0x80})},
        {43, 4, 255, "ignored", Bytes({43, 14, 4, 255})},
        // Code 15 sends ceil(quantity / 8) bytes and takes data padded to even.
        {15, 1, 1, Bytes({1}), Bytes({15, 0, 0, 0, 1, 1, 1})},
        {15, 1, 1, Bytes({1, 0}), Bytes({15, 0, 0, 0, 1, 1, 1})},
        {15, 1, 9, Bytes({0xFF, 1}), Bytes({15, 0, 0, 0, 9, 2, 0xFF, 1})},
        {15, 1, 17, Bytes({1, 2, 3}), Bytes({15, 0, 0, 0, 17, 3, 1, 2, 3})},
        {15, 1, 17, Bytes({1, 2, 3, 0}), Bytes({15, 0, 0, 0, 17, 3, 1, 2, 3})},
        {15, 1, 1968, std::string(246, '\x11'),
         Bytes({15, 0, 0, 0x07, 0xB0, 246}) + std::string(246, '\x11')},
        {16, 1, 123, std::string(246, '\x22'),
         Bytes({16, 0, 0, 0, 123, 246}) + std::string(246, '\x22')},
    };
    for (const auto& c : cases) {
        ByteString adu;
        ASSERT_EQ(BuildRequest(200, c.Function, c.Address, c.Quantity, c.Data, adu), 0)
            << "code " << c.Function;
        // The result starts with the slave address, 200 or 0xC8, and ends with the PDU; a checksum
        // or header is not part of it.
        EXPECT_EQ(adu, std::string(1, '\xC8') + c.Pdu) << "code " << c.Function;
    }
}

TEST(Request, AnswerChecks) {
    const std::string on = Bytes({0xFF, 0}), masks = Bytes({0, 0xF2, 0, 0x25});
    // DataAfter fixes when the caller's data may change: a good read, identification or code 23
    // answer replaces it, while a failed check or a plain write echo leaves it alone. Length rules
    // differ too: a byte count must match exactly, but the echo of code 6 passes with a surplus
    // byte. Code 8 must return the request's data for subfunction 0, whereas for subfunction 2 the
    // answer's data is handed to the caller. Code 9 passes with no check of its payload.
    struct {
        int Function, Address, Quantity;
        std::string Data, Answer;
        int Error;
        std::string DataAfter;
    } cases[] = {
        {3, 1, 1, "", Bytes({1, 3, 2}), reAnswerShort, ""},
        {3, 1, 1, "", Bytes({2, 3, 2, 0, 7}), reAnswerSlave, ""},
        {3, 1, 1, "", Bytes({1, 4, 2, 0, 7}), reAnswerFunction, ""},
        {3, 1, 1, "", Bytes({1, 3, 0, 0}), reByteCountZero, ""},
        {3, 1, 1, "", Bytes({1, 3, 2, 0, 7, 9}), reByteCountLength, ""},
        {3, 1, 1, "old", Bytes({1, 3, 2, 0, 7}), 0, Bytes({0, 7})},
        {17, 1, 1, "", Bytes({1, 17, 1, 0x42}), 0, Bytes({0x42})},
        {5, 3, 0, on, Bytes({1, 5, 0, 2, 0xFF}), reEchoShort, on},
        {5, 3, 0, on, Bytes({1, 5, 0, 3, 0xFF, 0}), reEchoAddress, on},
        {6, 3, 0, on, Bytes({1, 6, 0, 2, 0xFF, 1}), reEchoValue, on},
        {6, 3, 0, on, Bytes({1, 6, 0, 2, 0xFF, 0, 9}), 0, on},
        {8, 0, 0, on, Bytes({1, 8, 0, 0, 0xFF}), reDiagShort, on},
        {8, 0, 0, on, Bytes({1, 8, 0, 2, 0xFF, 0}), reDiagSubfunctionEcho, on},
        {8, 0, 0, on, Bytes({1, 8, 0, 0, 0xFF, 1}), reDiagDataEcho, on},
        {8, 2, 0, on, Bytes({1, 8, 0, 2, 0x12, 0x34}), 0, Bytes({0x12, 0x34})},
        {15, 1, 17, "x", Bytes({1, 15, 0, 0, 0}), reWriteEchoShort, "x"},
        {15, 1, 17, "x", Bytes({1, 15, 0, 0, 0, 16}), reWriteEcho, "x"},
        {16, 2, 1, "x", Bytes({1, 16, 0, 0, 0, 1}), reWriteEcho, "x"},
        {16, 2, 1, "x", Bytes({1, 16, 0, 1, 0, 1}), 0, "x"},
        {22, 4, 0, masks, Bytes({1, 22, 0, 3, 0, 0xF2, 0}), reMaskEchoShort, masks},
        {22, 4, 0, masks, Bytes({1, 22, 0, 4, 0, 0xF2, 0, 0x25}), reMaskEchoAddress, masks},
        {22, 4, 0, masks, Bytes({1, 22, 0, 3, 0, 0xF2, 0, 0x26}), reMaskEchoData, masks},
        {9, 1, 1, "x", Bytes({1, 9, 0, 0}), 0, "x"},
        {23, 1, 2, "w", Bytes({1, 23, 4, 0, 1, 0, 2}), 0, Bytes({0, 1, 0, 2})},
        {23, 1, 2, "w", Bytes({1, 23, 4, 0, 1, 0}), reByteCountLength, "w"},
        // 43/14 (read code in address): the data from the conformity level on.
        {43, 1, 0, "", Bytes({1, 43, 14, 1, 0x81, 0, 0, 1, 0, 2, 'A', 'B'}), 0,
         Bytes({0x81, 0, 0, 1, 0, 2, 'A', 'B'})},
        {43, 4, 0, "", Bytes({1, 43, 14, 4, 0x81, 0, 0, 0}), 0, Bytes({0x81, 0, 0, 0})},
        {43, 1, 0, "", Bytes({1, 43, 14, 1, 0x81, 0, 0}), reDeviceIdShort, ""},
        {43, 1, 0, "", Bytes({1, 43, 13, 1, 0x81, 0, 0, 0}), reDeviceIdEcho, ""},
        {43, 1, 0, "", Bytes({1, 43, 14, 2, 0x81, 0, 0, 0}), reDeviceIdEcho, ""},
        {43, 1, 0, "", Bytes({1, 43, 14, 1, 0x81, 0, 0, 2, 0, 2, 'A', 'B'}), reDeviceIdObjects, ""},
        {43, 1, 0, "", Bytes({1, 43, 14, 1, 0x81, 0, 0, 1, 0, 3, 'A', 'B'}), reDeviceIdObjects, ""},
        {43, 1, 0, "", Bytes({1, 43, 14, 1, 0x81, 0, 0, 1, 0, 1, 'A', 'B'}), reDeviceIdObjects, ""},
        {43, 1, 0, "", Bytes({1, 43, 14, 1, 0x81, 0, 0, 1, 0}), reDeviceIdObjects, ""},
    };
    for (const auto& c : cases) {
        // data goes in as the request's data, against which the echoes are compared, and comes out
        // as the result, so each case works on its own copy.
        ByteString data = c.Data;
        EXPECT_EQ(CheckAnswer(1, c.Function, c.Address, c.Quantity, c.Answer, data), c.Error)
            << "code " << c.Function << " error " << c.Error;
        EXPECT_EQ(data, c.DataAfter) << "code " << c.Function << " error " << c.Error;
    }
    ByteString data;
    EXPECT_EQ(CheckAnswer(200, 3, 1, 1, Bytes({200, 3, 2, 0, 7}), data), 0); // unsigned compare
}

} // namespace request_test

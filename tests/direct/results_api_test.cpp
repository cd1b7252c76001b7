// The results of the direct requests for answers that are short, long, odd or refused,
// and for arguments that are refused before anything is sent, played by a scripted slave.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "direct_ops.h"
#include "fixtures/bytes.h"
#include "fixtures/scripted_slave.h"

namespace results_api_test {

namespace {

// Plays prepared RTU answers to the direct requests and checks the result code, the caller's
// buffer and the bytes sent. A test queues its reply with Answer before the call, because the call
// itself waits for the answer. The rows of ResultCases share one test body, exception responses
// run over DirectOps, and null buffers have a test of their own. A result is the request's base
// plus a reason, so 4001 is base 4000 with reason 1, a buffer too small.
constexpr int16_t Channel = 13;
// Configures the channel and also bounds the wait measured in the exception test, so the two stay
// in step.
constexpr int32_t TimeoutMs = 60;

// Indexes DirectOps(), so the order here must match its rows; a row inserted there would make the
// cases call the wrong export.
enum TOpIndex { ReadHolding, WriteHolding, ReadInputRegs, ReadInputs, ReadCoils, WriteCoils };

class TScriptedChannel : public testing::Test {
protected:
    void SetUp() override {
        FSlave = TScriptedSlave::Serial(TScriptFraming::Rtu);
        ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FSlave->DevicePath().c_str()));
        ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
        ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, TimeoutMs, 5, 1));
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
    }
    void TearDown() override { QUENDA_CloseComm(Channel); }

    // Answers each of the next requests with this slave address + PDU.
    void Answer(const std::string& adu, size_t times = 1) {
        FSlave->Script(std::vector<TScriptReply>(
            times, TScriptReply{{0, ScriptAnswer(TScriptFraming::Rtu, adu)}}));
    }
    // The requests received, without their CRC.
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        // The size check keeps a fragment shorter than a CRC from wrapping the unsigned
        // subtraction; it becomes an empty string instead.
        for (const std::string& r : FSlave->Requests())
            out.push_back(r.substr(0, r.size() >= 2 ? r.size() - 2 : 0));
        return out;
    }

    std::unique_ptr<TScriptedSlave> FSlave;
};

struct TResultCase {
    const char* Name;
    TOpIndex Op;
    int16_t Quantity;
    TElements Before;
    int32_t SizeBytes;   // -1: the buffer's own size
    // An empty reply also makes the test demand that no request goes out, so a row cannot describe
    // a request that is sent and left unanswered.
    std::string Reply;   // slave address + PDU; empty: nothing is sent
    // Compared as a prefix, so an empty string matches whatever was sent; rows without a reply
    // never reach this comparison.
    std::string Request; // the start of the request expected, without the CRC
    int32_t Result;
    // Covers the whole buffer, including elements past Quantity, which must keep their old values.
    TElements After;
};

// Register data 00 01 02 03 ... for count registers, and those registers as words.
std::string CountingBytes(int count) {
    std::string s;
    for (int i = 0; i < 2 * count; ++i)
        s.push_back(static_cast<char>(i));
    return s;
}
// Word k joins bytes 2k and 2k + 1, high byte first: k = 3 gives 0x0607. It agrees with
// CountingBytes up to 128 registers, after which the values no longer fit in a byte.
TElements CountingWords(int count) {
    TElements w;
    for (int k = 0; k < count; ++k)
        w.push_back(static_cast<uint16_t>((2 * k) << 8 | (2 * k + 1)));
    return w;
}

const TElements Untouched10(10, 0x77);
const TElements Eight1 = {1, 1, 1, 1, 1, 1, 1, 1};

// Takes a by value, so a shared constant such as Eight1 is not changed.
TElements Join(TElements a, const TElements& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every case starts at element 1, which is address 0 on the wire. The pairs of rows mark limits:
// 19 bytes against the 20 that ten registers need, 123 against 124 registers, 1968 against 1969
// coils. Both largest writes carry 246 data bytes, 123 * 2 and 1968 / 8.
std::vector<TResultCase> ResultCases() {
    const std::string read10 = Bytes({1, 3, 0, 0, 0, 10});
    // An error does not always leave the buffer alone: three registers answered for two give 4003
    // with the first two stored, while an odd byte count gives 6002 with none stored. Bits unpack
    // lowest first, so 0x15 becomes 1, 0, 1, 0, 1. For twelve inputs, 0xFF fills eight elements
    // and the low half of 0x0A gives 0, 1, 0, 1; the surplus third byte is ignored with result 0,
    // whereas a surplus byte for five coils gives 8002.
    return {
        {"TenRegistersInto19Bytes", ReadHolding, 10, Untouched10, 19,
         Bytes({1, 3, 20}) + CountingBytes(10), read10, 4001, Untouched10},
        {"TenRegistersInto20Bytes", ReadHolding, 10, Untouched10, 20,
         Bytes({1, 3, 20}) + CountingBytes(10), read10, 0, CountingWords(10)},
        {"ThreeRegistersForTwo",
         ReadHolding,
         2,
         {7, 7, 7},
         -1,
         Bytes({1, 3, 6, 0, 1, 0, 2, 0, 3}),
         Bytes({1, 3, 0, 0, 0, 2}),
         4003,
         {1, 2, 7}},
        {"ByteCountThree",
         ReadInputRegs,
         2,
         {7, 7},
         -1,
         Bytes({1, 4, 3, 0xAA, 0xBB, 0xCC}),
         Bytes({1, 4, 0, 0, 0, 2}),
         6002,
         {7, 7}},
        {"FewerRegistersThanAsked",
         ReadHolding,
         3,
         {7, 7, 7},
         -1,
         Bytes({1, 3, 2, 0x12, 0x34}),
         "",
         0,
         {0x1234, 7, 7}},
        {"ReadZeroRegisters", ReadHolding, 0, {7}, -1, "", "", 4104, {7}},
        {"ReadZeroCoils", ReadCoils, 0, {9}, -1, "", "", 8104, {9}},
        {"FiveCoilsAnswered15",
         ReadCoils,
         5,
         {9, 9, 9, 9, 9, 9},
         -1,
         Bytes({1, 1, 1, 0x15}),
         Bytes({1, 1, 0, 0, 0, 5}),
         0,
         {1, 0, 1, 0, 1, 9}},
        {"FiveCoilsAnsweredTwoBytes",
         ReadCoils,
         5,
         {9, 9, 9, 9, 9, 9},
         -1,
         Bytes({1, 1, 2, 0x15, 0xFF}),
         "",
         8002,
         {1, 0, 1, 0, 1, 9}},
        {"TwelveInputsAnsweredThreeBytes", ReadInputs, 12, TElements(14, 9), -1,
         Bytes({1, 2, 3, 0xFF, 0x0A, 0xFF}), Bytes({1, 2, 0, 0, 0, 12}), 0,
         Join(Eight1, {0, 1, 0, 1, 9, 9})},
        {"InputsIntoTooSmallBuffer", ReadInputs, 12, TElements(11, 9), -1,
         Bytes({1, 2, 2, 0xFF, 0x0F}), "", 7001, TElements(11, 9)},
        {"WriteOneRegister",
         WriteHolding,
         1,
         {0x1234},
         -1,
         Bytes({1, 6, 0, 0, 0x12, 0x34}),
         Bytes({1, 6, 0, 0, 0x12, 0x34}),
         0,
         {0x1234}},
        {"WriteZeroRegisters", WriteHolding, 0, {1}, -1, "", "", 5109, {1}},
        {"WriteMinusOneRegisters", WriteHolding, -1, {1}, -1, "", "", 5003, {1}},
        {"WriteRegistersBufferTooSmall", WriteHolding, 3, {1, 2, 3}, 5, "", "", 5001, {1, 2, 3}},
        // 124 registers or 1969 coils make a frame longer than a slave must accept.
        {"Write123Registers", WriteHolding, 123, TElements(123, 1), -1,
         Bytes({1, 16, 0, 0, 0, 123}), Bytes({1, 16, 0, 0, 0, 123, 246, 0, 1}), 0,
         TElements(123, 1)},
        {"Write124Registers", WriteHolding, 124, TElements(124, 1), -1, "", "", 5115,
         TElements(124, 1)},
        {"WriteOneCoilOff",
         WriteCoils,
         1,
         {0},
         -1,
         Bytes({1, 5, 0, 0, 0, 0}),
         Bytes({1, 5, 0, 0, 0, 0}),
         0,
         {0}},
        {"WriteOneCoilSeven",
         WriteCoils,
         1,
         {7},
         -1,
         Bytes({1, 5, 0, 0, 0xFF, 0}),
         Bytes({1, 5, 0, 0, 0xFF, 0}),
         0,
         {7}},
        {"WriteOneCoilEmptyBuffer", WriteCoils, 1, {1}, 0, "", "", 9001, {1}},
        {"WriteCoilsBufferTooSmall", WriteCoils, 3, {1, 1}, -1, "", "", 9001, {1, 1}},
        {"Write1968Coils", WriteCoils, 1968, TElements(1968, 1), -1,
         Bytes({1, 15, 0, 0, 0x07, 0xB0}), Bytes({1, 15, 0, 0, 0x07, 0xB0, 246, 0xFF}), 0,
         TElements(1968, 1)},
        {"Write1969Coils", WriteCoils, 1969, TElements(1969, 1), -1, "", "", 9113,
         TElements(1969, 1)},
    };
}

// gtest finds this by argument-dependent lookup and names the row in a failure message instead of
// dumping its bytes.
void PrintTo(const TResultCase& c, std::ostream* os) {
    *os << c.Name;
}

// WithParamInterface adds only GetParam, since TScriptedChannel already brings in testing::Test;
// the plain fixture stays usable with TEST_F.
class DirectResults : public TScriptedChannel, public testing::WithParamInterface<TResultCase> {};

TEST_P(DirectResults, ResultBufferAndRequest) {
    const TResultCase& c = GetParam();
    if (!c.Reply.empty()) Answer(c.Reply);
    TElements values = c.Before;
    // CallDirect copies its buffer back into values even after a refusal, so the next check sees
    // any stray write.
    EXPECT_EQ(c.Result, DirectOps()[c.Op].Call(Channel, 1, 1, c.Quantity, values, c.SizeBytes));
    EXPECT_EQ(c.After, values);
    if (c.Reply.empty()) {
        // Waits a moment rather than looking at once, so that a request still on its way to the
        // slave would be noticed.
        EXPECT_FALSE(FSlave->WaitForRequests(1, 50)) << "a request was sent";
        return;
    }
    // Fatal, because the next line indexes the first request.
    ASSERT_EQ(1u, Requests().size());
    EXPECT_EQ(c.Request, Requests()[0].substr(0, c.Request.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, DirectResults, testing::ValuesIn(ResultCases()),
                         [](const testing::TestParamInfo<TResultCase>& info) {
                             return std::string(info.param.Name);
                         });

class DirectExceptions : public TScriptedChannel, public testing::WithParamInterface<TDirectOp> {};

// An exception response is never taken as an answer: the request waits out its time-out.
TEST_P(DirectExceptions, ExceptionResponseGivesBasePlus120AfterTheTimeout) {
    const TDirectOp& op = GetParam();
    // The high bit marks an exception, so function 3 is answered with 0x83. Function holds for
    // quantities above 1, which is why the call below asks for two elements; a single write would
    // go out under another code.
    Answer(Bytes({1, op.Function | 0x80, 2}));
    TElements values(2, 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(op.Base + 120, op.Call(Channel, 1, 1, 2, values, -1));
    auto waited = std::chrono::steady_clock::now() - start;
    // Ten milliseconds of slack allow for timer granularity; an exception accepted as an answer
    // would return well before 50 ms.
    EXPECT_GE(waited, std::chrono::milliseconds(TimeoutMs - 10));
    EXPECT_EQ(TElements(2, 1), values);
    // One request in all: the exception did not cause a second one.
    EXPECT_EQ(1u, Requests().size());
}

INSTANTIATE_TEST_SUITE_P(AllSix, DirectExceptions, testing::ValuesIn(DirectOps()), OpName);

// A host that passes no buffer gets the buffer code, never a crash.
TEST_F(TScriptedChannel, NullBufferCountsAsEmpty) {
    Answer(Bytes({1, 3, 2, 0, 1}));
    // The size claims room for the register, yet the null pointer decides the result. A read is
    // sent and answered before its buffer is judged, so a reply has to be queued.
    EXPECT_EQ(4001, QUENDA_ReadHoldingRegisters(Channel, 1, 1, 1, nullptr, 2));
    Answer(Bytes({1, 1, 1, 1}));
    EXPECT_EQ(8001, QUENDA_ReadCoilStatus(Channel, 1, 1, 1, nullptr, 2));
    // Writes need the buffer to build their frame, so they are refused before sending and no reply
    // is queued. The coil write is tried with one and with five elements because these use
    // different function codes.
    EXPECT_EQ(5001, QUENDA_WriteHoldingRegisters(Channel, 1, 1, 1, nullptr, 2));
    EXPECT_EQ(9001, QUENDA_WriteCoilStatus(Channel, 1, 1, 1, nullptr, 2));
    EXPECT_EQ(9001, QUENDA_WriteCoilStatus(Channel, 1, 1, 5, nullptr, 8));
    EXPECT_EQ(2u, Requests().size()); // the two reads only
}

} // namespace

} // namespace results_api_test

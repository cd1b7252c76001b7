// Malformed answers to functions 17, 23 and 43/14, played by a scripted slave over each
// framing: each ends in bounded time with a result code, the host's buffers untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/scripted_slave.h"
#include "quenda.h"

namespace device_answers_api_test {

namespace {

constexpr int16_t Channel = 22;
constexpr int32_t TimeoutMs = 40;
constexpr int Slave = 1;

struct tagFraming {
    const char* Name;
    TScriptFraming Script;
};
constexpr tagFraming Framings[] = {
    {"Rtu", TScriptFraming::Rtu}, {"Ascii", TScriptFraming::Ascii}, {"Tcp", TScriptFraming::Tcp}};

std::unique_ptr<TScriptedSlave> Open(TScriptFraming framing) {
    auto slave =
        framing == TScriptFraming::Tcp ? TScriptedSlave::Tcp() : TScriptedSlave::Serial(framing);
    if (framing == TScriptFraming::Tcp) {
        QUENDA_SetParam(Channel, 2, "127.0.0.1", slave->Port(), TimeoutMs, 1, 1);
    } else {
        QUENDA_SetCommDevice(Channel, slave->DevicePath().c_str());
        QUENDA_SetComm(Channel, 1, framing == TScriptFraming::Ascii ? 1 : 2, 115200, 0, 8, 0, 0);
        QUENDA_SetParam(Channel, 1, "", 502, TimeoutMs, 1, 1);
    }
    QUENDA_OpenComm(Channel);
    for (int k = 0; k < 200 && !QUENDA_IsOpened(Channel); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return slave;
}

// The buffer every request below is given: 300 bytes, of which it may use the first 64 (the
// rest must never change).
struct tagBuffer {
    std::vector<uint8_t> Bytes = std::vector<uint8_t>(300, 0xEE);
    int32_t Length = -1;
};
using TRequest = std::function<int32_t(tagBuffer&)>;

int32_t ReportSlaveId(tagBuffer& b) {
    return QUENDA_ReportSlaveId(Channel, Slave, b.Bytes.data(), 64, &b.Length);
}
int32_t ReadExtended(tagBuffer& b) {
    return QUENDA_ReadDeviceIdentification(Channel, Slave, 3, 0, b.Bytes.data(), 64, &b.Length);
}
int32_t ReadWrite(tagBuffer& b) {
    const uint16_t value = 9;
    return QUENDA_ReadWriteRegisters(Channel, Slave, 1, 2, reinterpret_cast<uint16_t*>(&b.Bytes[0]),
                                     4, 5, 1, &value);
}

const std::string IdHead = Bytes({Slave, 0x2B, 0x0E, 0x03, 0x83, 0x00, 0x00});
const std::string MoreFollows =
    Bytes({Slave, 0x2B, 0x0E, 0x03, 0x83, 0xFF, 0x80, 0x01, 0x80, 0x01, 'x'});

struct tagCase {
    const char* Name;
    TRequest Request;
    std::string Answer; // given to every request
    // The result where the framing's length decides (binary framings: the bytes promised
    // never come), and where the text's suffix ends the frame (ASCII: the check decides).
    int32_t Result, AsciiResult;
    size_t Requests;
};

const tagCase Cases[] = {
    {"report slave id: a byte count that lies", ReportSlaveId, Bytes({Slave, 0x11, 5, 'A', 'B'}),
     22120, 22125, 1},
    {"read/write: a byte count that lies", ReadWrite, Bytes({Slave, 0x17, 4, 0, 1}), 20120, 20125,
     1},
    {"read/write: three registers for two", ReadWrite, Bytes({Slave, 0x17, 6, 0, 1, 0, 2, 0, 3}),
     20003, 20003, 1},
    {"an object running past the frame", ReadExtended, IdHead + Bytes({1, 0x80, 9, 'A'}), 23120,
     23148, 1},
    {"more objects counted than sent", ReadExtended, IdHead + Bytes({3, 0x80, 1, 'A'}), 23120,
     23148, 1},
    {"an object past the longest answer", ReadExtended,
     IdHead + Bytes({1, 0x80, 250}) + std::string(250, 'A'), 23120, 23148, 1},
    {"another read code echoed", ReadExtended,
     Bytes({Slave, 0x2B, 0x0E, 0x01, 0x83, 0x00, 0x00, 0x00}), 23147, 23147, 1},
    // Every answer asks for more: the read gives up after 16 requests.
    {"a \"more follows\" that never ends", ReadExtended, MoreFollows, 23007, 23007, 16},
    {"objects more than the buffer holds", ReadExtended,
     IdHead + Bytes({1, 0x80, 100}) + std::string(100, 'A'), 23001, 23001, 1},
};

} // namespace

TEST(DeviceAnswers, MalformedAnswersEndInBoundedTimeWithACode) {
    for (const tagFraming& framing : Framings) {
        std::unique_ptr<TScriptedSlave> slave = Open(framing.Script);
        // A fresh channel's TCP requests carry transaction ids 1, 2, 3, ...
        int id = 1;
        for (const tagCase& c : Cases) {
            SCOPED_TRACE(std::string(framing.Name) + ": " + c.Name);
            std::vector<TScriptReply> replies;
            for (int k = 0; k < 20; ++k)
                replies.push_back({{0, ScriptAnswer(framing.Script, c.Answer, id + k)}});
            slave->Script(replies);
            id += static_cast<int>(c.Requests);
            const size_t before = slave->Requests().size();
            tagBuffer buffer;
            const auto start = std::chrono::steady_clock::now();
            const int32_t result = c.Request(buffer);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            EXPECT_EQ(result, framing.Script == TScriptFraming::Ascii ? c.AsciiResult : c.Result);
            EXPECT_LT(ms, 5000);
            EXPECT_EQ(slave->Requests().size() - before, c.Requests);
            EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes.begin() + 64, buffer.Bytes.end()),
                      std::vector<uint8_t>(300 - 64, 0xEE));
        }
        QUENDA_CloseComm(Channel);
    }
}

} // namespace device_answers_api_test

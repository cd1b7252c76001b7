// Closing a channel whose request waits for a slave that never answers: the close ends
// the wait at once, for the worker's block and for a host thread's direct request, over
// TCP and over a serial line.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <memory>

#include "fixtures/elapsed.h"
#include "fixtures/loopback_listener.h"
#include "fixtures/pty_pair.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace close_abandons_api_test {

namespace {
constexpr int16_t Channel = 9;
// Three attempts of 3 s: what a close that waited for the block would take.
constexpr int32_t LongTimeoutMs = 3000;
constexpr int16_t Attempts = 3;
// Well under one attempt's time-out; generous for a shared machine.
constexpr double PromptMs = 1000;

// A silent slave on one transport: it takes the request and never answers.
class TSilentSlave {
public:
    virtual ~TSilentSlave() = default;
    // Settings and open; true once the line is up.
    virtual bool Open() = 0;
    // True once a request (or its first bytes) arrived.
    virtual bool RequestArrived() = 0;
};

class TSilentTcp : public TSilentSlave {
public:
    bool Open() override {
        if (!QUENDA_SetParam(Channel, 2, "127.0.0.1", FListener.Port(), LongTimeoutMs, 10,
                             Attempts) ||
            !QUENDA_OpenComm(Channel))
            return false;
        FPeer = FListener.Accept(3000);
        return FPeer >= 0 && WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; });
    }
    bool RequestArrived() override {
        char request[12];
        return recv(FPeer, request, sizeof request, MSG_WAITALL) == 12;
    }

private:
    TLoopbackPort FListener{true};
    int FPeer = -1;
};

class TSilentSerial : public TSilentSlave {
public:
    bool Open() override {
        return QUENDA_SetParam(Channel, 1, "", 502, LongTimeoutMs, 10, Attempts) &&
               QUENDA_SetComm(Channel, 1, 2, 19200, 0, 8, 0, 0) &&
               QUENDA_SetCommDevice(Channel, FPty.SlavePath().c_str()) && QUENDA_OpenComm(Channel);
    }
    bool RequestArrived() override { return FPty.Read(8, 3000).size() == 8; }

private:
    TPtyPair FPty;
};

std::unique_ptr<TSilentSlave> MakeSlave(const std::string& transport) {
    if (transport == "tcp") return std::make_unique<TSilentTcp>();
    return std::make_unique<TSilentSerial>();
}

class TCloseAbandons : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        FSlave = MakeSlave(GetParam());
        ASSERT_EQ(QUENDA_ClearItems(Channel), 1);
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, 1, 3, 1, 2), 0); // the table is locked once open
        ASSERT_TRUE(FSlave->Open());
    }
    void TearDown() override {
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetParam(Channel, 1, "", 502, 1000, 50, 3);
        QUENDA_SetCommDevice(Channel, nullptr);
        QUENDA_SetOption(Channel, QUENDA_OPTION_CLOSE_ABANDONS, 0);
    }
    std::unique_ptr<TSilentSlave> FSlave;
};
} // namespace

TEST_P(TCloseAbandons, TheWorkersBlockInProgress) {
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_CLOSE_ABANDONS, 1), 1);
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    ASSERT_TRUE(FSlave->RequestArrived());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(QUENDA_CloseComm(Channel));
    EXPECT_LT(MsSince(start), PromptMs);
    EXPECT_FALSE(QUENDA_IsStarted(Channel));
    EXPECT_FALSE(QUENDA_IsOpened(Channel));
    // The abandoned block delivered nothing: the item is still unread.
    EXPECT_EQ(QUENDA_GetItemState(Channel, 0), 2);
}

TEST_P(TCloseAbandons, ADirectRequestOfAnotherThread) {
    auto read = std::async(std::launch::async, [] {
        uint16_t value = 0;
        return QUENDA_ReadHoldingRegisters(Channel, 1, 1, 1, &value, sizeof value);
    });
    ASSERT_TRUE(FSlave->RequestArrived());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(QUENDA_CloseComm(Channel));
    ASSERT_EQ(read.wait_for(std::chrono::milliseconds(static_cast<int>(PromptMs))),
              std::future_status::ready);
    EXPECT_LT(MsSince(start), PromptMs);
    EXPECT_NE(read.get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, TCloseAbandons, ::testing::Values("tcp", "serial"));

} // namespace close_abandons_api_test

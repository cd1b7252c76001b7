// A socket error closes the channel, records its number and ends the worker, wherever it
// was found: on the socket's own thread (a refused connection), on the worker's (a reset
// during a poll) or on a host thread (a reset during a direct request). The channel can
// always be opened and started again, and nothing is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

#include "fixtures/loopback_listener.h"
#include "fixtures/process_resources.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace socket_error_api_test {

namespace {
constexpr int16_t Channel = 4;

// The answer to a read of one holding register, behind the request's own header.
std::string ReadAnswer(const std::string& request, uint16_t value) {
    std::string answer = request.substr(0, 4) + std::string("\x00\x05", 2) + request.substr(6, 2);
    return answer + '\x02' + static_cast<char>(value >> 8) + static_cast<char>(value & 0xFF);
}

// The next 12-byte request (a read of one register), or "" when none came in timeoutMs.
std::string NextRequest(int peer, int timeoutMs) {
    pollfd p{peer, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return "";
    std::string request(12, '\0');
    if (recv(peer, &request[0], request.size(), MSG_WAITALL) != 12) return "";
    return request;
}

class TSocketError : public ::testing::Test {
protected:
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetParam(Channel, 1, "", 502, 1000, 50, 3);
    }

    // Long enough that the reset, not the time-out, ends a wait; two attempts, so that the
    // attempt after the reset finds the line closed.
    static void SetTcp(int port) {
        ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", port, 3000, 10, 2));
    }

    // Opens the channel on the listener and returns the accepted connection.
    static int Connect(TLoopbackPort& listener) {
        SetTcp(listener.Port());
        EXPECT_TRUE(QUENDA_OpenComm(Channel));
        EXPECT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
        return listener.Accept(3000);
    }

    // After an error has ended everything: opening and starting work as before.
    static void ExpectItReopensAndPolls() {
        TLoopbackPort listener(true);
        const int peer = Connect(listener);
        ASSERT_GE(peer, 0);
        EXPECT_TRUE(QUENDA_StartComm(Channel));
        EXPECT_TRUE(QUENDA_IsStarted(Channel));
        if (QUENDA_ItemsCount(Channel) > 0) {
            EXPECT_NE(NextRequest(peer, 3000), "");
        }
        shutdown(peer, SHUT_RDWR); // ends the wait for the answer, and stops nothing
        EXPECT_TRUE(QUENDA_StopComm(Channel));
        EXPECT_TRUE(QUENDA_CloseComm(Channel));
    }
};
} // namespace

// The attempt is held back by a full accept queue until the channel is started; the
// listener then goes, and the next try of the handshake is refused.
TEST_F(TSocketError, RefusalOnAStartedChannelEndsTheWorker) {
    const TProcessResources before;
    {
        auto listener = std::make_unique<TLoopbackPort>(true, 0);
        TBacklogFiller filler;
        if (!filler.Fill(listener->Port())) GTEST_SKIP() << "the accept queue never filled";
        SetTcp(listener->Port());
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(QUENDA_StartComm(Channel));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(QUENDA_IsStarted(Channel));
        ASSERT_EQ(QUENDA_ErrorCount(Channel), 0) << "the attempt was not held back";
        listener.reset();
        ASSERT_TRUE(WaitUntil([] { return QUENDA_ErrorCount(Channel) != 0; }, 10000));
        EXPECT_TRUE(WaitUntil([] { return QUENDA_IsStarted(Channel) == 0; }, 1000));
        EXPECT_EQ(QUENDA_ErrorCode(Channel), ECONNREFUSED);
        EXPECT_EQ(QUENDA_ErrorCount(Channel), 1);
        EXPECT_FALSE(QUENDA_IsOpened(Channel));
        EXPECT_FALSE(QUENDA_StopComm(Channel)) << "as for a channel that is not started";
    }
    ExpectItReopensAndPolls();
    EXPECT_TRUE(BackTo(before));
}

// Four blocks of one register each; the second request meets a reset. The worker records
// the reset, then the block's failure (its second attempt cannot be sent), and ends.
TEST_F(TSocketError, ResetDuringAPollPassEndsTheWorkerAfterTheFailingBlock) {
    const TProcessResources before;
    for (int16_t address : {1, 3, 5, 7})
        ASSERT_GE(QUENDA_AddItem(Channel, 0, 1, 3, address, 2), 0);
    {
        TLoopbackPort listener(true);
        const int peer = Connect(listener);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(QUENDA_StartComm(Channel));
        const std::string first = NextRequest(peer, 3000);
        ASSERT_NE(first, "");
        const std::string answer = ReadAnswer(first, 42);
        ASSERT_EQ(send(peer, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
        ASSERT_NE(NextRequest(peer, 3000), "");
        listener.Reset(peer);
        EXPECT_TRUE(WaitUntil([] { return QUENDA_IsStarted(Channel) == 0; }));
        EXPECT_EQ(QUENDA_ErrorCode(Channel), 1119);
        EXPECT_EQ(QUENDA_ErrorCount(Channel), 2);
        EXPECT_FALSE(QUENDA_IsOpened(Channel));
        EXPECT_LT(listener.Accept(100), 0) << "nothing is sent after the failing block";
        EXPECT_FALSE(QUENDA_StopComm(Channel));
    }
    ExpectItReopensAndPolls();
    EXPECT_TRUE(BackTo(before));
}

// A host's own request records the reset as before; there is no worker to end.
TEST_F(TSocketError, ResetDuringADirectRequest) {
    const TProcessResources before;
    {
        TLoopbackPort listener(true);
        const int peer = Connect(listener);
        ASSERT_GE(peer, 0);
        std::atomic<int32_t> result{-1};
        std::thread host([&] {
            uint16_t value = 0;
            result = QUENDA_ReadHoldingRegisters(Channel, 1, 1, 1, &value, sizeof value);
        });
        const bool asked = NextRequest(peer, 3000) != "";
        listener.Reset(peer);
        host.join();
        ASSERT_TRUE(asked);
        EXPECT_EQ(result, 4119) << "the second attempt finds the line closed";
        EXPECT_EQ(QUENDA_ErrorCode(Channel), ECONNRESET);
        EXPECT_EQ(QUENDA_ErrorCount(Channel), 1);
        EXPECT_FALSE(QUENDA_IsOpened(Channel));
        EXPECT_FALSE(QUENDA_IsStarted(Channel));
    }
    ExpectItReopensAndPolls();
    EXPECT_TRUE(BackTo(before));
}

// The socket's own thread reports refusals while one host thread stops, closes and opens
// the channel in random order: no race, no deadlock. The rounds run on a thread of their
// own so that a deadlock ends the test instead of hanging it.
TEST_F(TSocketError, StopCloseAndOpenWhileRefusalsArrive) {
    TLoopbackPort refusing(false);
    SetTcp(refusing.Port());
    const TProcessResources before;
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::atomic<bool> done{false};
    std::thread host([&] {
        std::mt19937 random(seed);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int round = 0; round < 2000 && std::chrono::steady_clock::now() < end; ++round) {
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                QUENDA_StopComm(Channel);
                break;
            case 1:
                QUENDA_CloseComm(Channel);
                break;
            case 2:
                QUENDA_OpenComm(Channel);
                break;
            default:
                QUENDA_StartComm(Channel);
            }
        }
        done = true;
    });
    if (!WaitUntil([&] { return done.load(); }, 30000)) {
        std::fprintf(stderr, "stop, close and open made no progress: deadlock\n");
        std::abort();
    }
    host.join();
    QUENDA_CloseComm(Channel);
    EXPECT_FALSE(QUENDA_IsStarted(Channel));
    EXPECT_TRUE(BackTo(before));
    ExpectItReopensAndPolls();
}

} // namespace socket_error_api_test

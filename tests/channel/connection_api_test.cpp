// Opening and closing TCP channels through the exports, against loopback peers.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "fixtures/loopback_listener.h"
#include "fixtures/process_resources.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace connection_api_test {

namespace {
constexpr int16_t Channel = 3;

void SetTcp(const char* host, int port) {
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, host, port, 50, 10, 1));
}

bool ErrorArrived() {
    return QUENDA_ErrorCount(Channel) != 0;
}

class TConnection : public ::testing::Test {
protected:
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_SetParam(Channel, 1, "", 502, 1000, 50, 3);
    }
};
} // namespace

TEST_F(TConnection, CloseOnANeverOpenedChannelSucceeds) {
    EXPECT_TRUE(QUENDA_CloseComm(Channel));
    SetTcp("127.0.0.1", 502);
    EXPECT_TRUE(QUENDA_CloseComm(Channel));
    EXPECT_FALSE(QUENDA_IsOpened(Channel));
}

// Established without the test accepting first; lost without an error when the peer goes.
TEST_F(TConnection, OpensWhenEstablishedAndClosesWhenThePeerDoes) {
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        const TProcessResources before;
        {
            TLoopbackPort listener(true);
            SetTcp(host, listener.Port());
            EXPECT_TRUE(QUENDA_OpenComm(Channel));
            EXPECT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
            const int peer = listener.Accept(3000);
            ASSERT_GE(peer, 0);
            shutdown(peer, SHUT_RDWR);
            EXPECT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) == 0; }));
            EXPECT_EQ(QUENDA_ErrorCode(Channel), 0);
            EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
            EXPECT_TRUE(QUENDA_CloseComm(Channel));
        }
        EXPECT_TRUE(BackTo(before));
    }
}

TEST_F(TConnection, CloseEndsAnEstablishedConnectionAndItsResources) {
    const TProcessResources before;
    {
        TLoopbackPort listener(true);
        SetTcp("127.0.0.1", listener.Port());
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
        const int peer = listener.Accept(3000);
        ASSERT_GE(peer, 0);
        EXPECT_FALSE(QUENDA_SetParam(Channel, 2, "127.0.0.1", 502, 50, 10, 1)); // connected
        EXPECT_TRUE(QUENDA_CloseComm(Channel));
        EXPECT_FALSE(QUENDA_IsOpened(Channel));
        char byte;
        EXPECT_EQ(recv(peer, &byte, 1, 0), 0); // the peer sees the close
    }
    EXPECT_TRUE(BackTo(before));
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
}

// Every failed attempt reports once with its own number, however fast it fails.
TEST_F(TConnection, FailedAttemptsReportTheirErrorOnce) {
    TLoopbackPort refusing(false);
    struct TCase {
        const char* Host;
        int Port;
        int Error;
    } cases[] = {
        {"127.0.0.1", refusing.Port(), ECONNREFUSED},
        {"bad..host", 502, 998}, // refused by the resolver before any query leaves
        {"127.0.0.1", 0, EINVAL},
        {"127.0.0.1", 65536, EINVAL},
    };
    const TProcessResources before;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Host) + ":" + std::to_string(c.Port));
        SetTcp(c.Host, c.Port);
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(QUENDA_OpenComm(Channel));
            ASSERT_TRUE(WaitUntil(ErrorArrived));
            ASSERT_EQ(QUENDA_ErrorCode(Channel), c.Error);
            ASSERT_EQ(QUENDA_ErrorCount(Channel), 1);
            ASSERT_FALSE(QUENDA_IsOpened(Channel));
        }
        EXPECT_TRUE(QUENDA_CloseComm(Channel));
    }
    EXPECT_TRUE(BackTo(before));
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 1); // closing keeps the status
}

// The failure reaches a started channel too: opening stops the worker first, and a
// refusal that arrives before StartComm finds no worker to end, so the worker started
// afterwards stays started on the closed line.
TEST_F(TConnection, RefusalWithTheChannelStarted) {
    TLoopbackPort refusing(false);
    SetTcp("127.0.0.1", refusing.Port());
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(QUENDA_StartComm(Channel));
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        EXPECT_FALSE(QUENDA_IsStarted(Channel));
        ASSERT_TRUE(WaitUntil(ErrorArrived));
        ASSERT_EQ(QUENDA_ErrorCode(Channel), ECONNREFUSED);
        ASSERT_EQ(QUENDA_ErrorCount(Channel), 1);

        ASSERT_TRUE(QUENDA_StartComm(Channel));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(QUENDA_IsStarted(Channel));
        EXPECT_EQ(QUENDA_ErrorCode(Channel), ECONNREFUSED);
        ASSERT_TRUE(QUENDA_StopComm(Channel));
    }
}

// An attempt that the peer does not answer is abandoned by CloseComm: no socket, no
// thread and no error remain, so it can never complete or report afterwards.
TEST_F(TConnection, CloseWhileConnectingStaysClosed) {
    TLoopbackPort listener(true, 0);
    TBacklogFiller filler;
    if (!filler.Fill(listener.Port())) GTEST_SKIP() << "the accept queue never filled";
    const TProcessResources before;
    SetTcp("127.0.0.1", listener.Port());
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(QUENDA_IsOpened(Channel));
    // Still connecting, hence not connected: settings are accepted, even a switch to serial.
    EXPECT_TRUE(QUENDA_SetParam(Channel, 1, "127.0.0.1", listener.Port(), 50, 10, 1));
    EXPECT_TRUE(QUENDA_CloseComm(Channel));
    EXPECT_TRUE(BackTo(before));
    while (listener.Accept(0) >= 0) {
    } // room for the abandoned handshake, were it still alive
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 0);
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
    EXPECT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", listener.Port(), 50, 10, 1));
    EXPECT_FALSE(QUENDA_IsOpened(Channel));
}

// The worker's own request meets a reset: the error is recorded from the worker's thread,
// which asks itself to stop without waiting for itself; it ends after the block, whose
// second attempt finds the line closed.
TEST_F(TConnection, ResetDuringAPollEndsTheWorkerAndClosesTheLine) {
    TLoopbackPort listener(true);
    // A time-out long enough that the reset, not the time-out, ends the wait.
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", listener.Port(), 3000, 10, 2));
    ASSERT_EQ(QUENDA_ClearItems(Channel), 1);
    ASSERT_GE(QUENDA_AddItem(Channel, 0, 1, 3, 1, 2), 0);
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
    const int peer = listener.Accept(3000);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    char request[12];
    ASSERT_EQ(recv(peer, request, sizeof request, MSG_WAITALL), 12);
    listener.Reset(peer);
    EXPECT_TRUE(WaitUntil([] { return QUENDA_IsStarted(Channel) == 0; }));
    // Counted once as the socket's error, once as the read block it broke.
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 2);
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 1119);
    EXPECT_FALSE(QUENDA_IsOpened(Channel));
    EXPECT_FALSE(QUENDA_StopComm(Channel));
    EXPECT_TRUE(QUENDA_CloseComm(Channel));
    EXPECT_EQ(QUENDA_ClearItems(Channel), 1);
}

} // namespace connection_api_test

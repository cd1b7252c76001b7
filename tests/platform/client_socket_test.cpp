// The TCP client socket on its own: data calls, what they report and to whom, and
// closing from another thread.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/loopback_listener.h"
#include "fixtures/process_resources.h"
#include "fixtures/wait_until.h"
#include "platform/client_socket.h"

namespace client_socket_test {

namespace {
using TClock = std::chrono::steady_clock;

// A socket connected to a loopback listener, with the reported errors recorded. The
// handler closes the socket from inside the notification, as the channel's does.
class TConnected : public ::testing::Test {
protected:
    void SetUp() override {
        FSocket.SetOnError([this](int& code) {
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FErrors.push_back(code);
            }
            FSocket.Close();
            code = 0;
        });
        FSocket.SetHost("127.0.0.1");
        FSocket.SetPort(FListener.Port());
        FSocket.Open();
        ASSERT_TRUE(WaitUntil([this] { return FSocket.Active(); }));
        FPeer = FListener.Accept(3000);
        ASSERT_GE(FPeer, 0);
    }
    std::vector<int> Errors() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FErrors;
    }
    void PeerSends(const std::string& bytes) {
        ASSERT_EQ(send(FPeer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    TLoopbackPort FListener{true};
    TClientSocket FSocket;
    int FPeer = -1;
    std::mutex FMutex;
    std::vector<int> FErrors;
};
} // namespace

TEST_F(TConnected, SendReceiveAndDrain) {
    EXPECT_EQ(FSocket.Send(std::string("\x00\x01\x02", 3)), 3);
    char got[3];
    ASSERT_EQ(recv(FPeer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(got, 3), std::string("\x00\x01\x02", 3));

    PeerSends("abcdef");
    ASSERT_TRUE(FSocket.Wait(3000));
    ASSERT_TRUE(WaitUntil([this] { return FSocket.BytesWaiting() == 6; }));
    ByteString data = "x";
    EXPECT_EQ(FSocket.Receive(data, 4), 4); // appended, at most what was asked
    EXPECT_EQ(data, "xabcd");
    FSocket.Drain();
    EXPECT_EQ(FSocket.BytesWaiting(), 0);
    EXPECT_EQ(FSocket.Receive(data, 4), 0); // nothing waiting: no wait, no failure
    EXPECT_FALSE(FSocket.Wait(20));
    EXPECT_TRUE(FSocket.Active());
    EXPECT_TRUE(Errors().empty());
}

// A look that saw nothing waiting stands in for the next drain only when it is the same
// thread's and nothing was taken or seen waiting since; otherwise the drain throws away
// what came after the look.
TEST_F(TConnected, DrainAfterALookThatNoLongerHolds) {
    using TStep = std::function<void(TClientSocket&)>;
    const std::vector<std::pair<const char*, TStep>> between = {
        {"the look was another thread's", [](TClientSocket&) {}},
        {"a receive took some",
         [](TClientSocket& s) {
             ByteString d;
             EXPECT_EQ(s.Receive(d, 1), 1);
         }},
        {"a later look saw bytes", [](TClientSocket& s) { EXPECT_GT(s.BytesWaiting(), 0); }},
    };
    for (size_t i = 0; i < between.size(); ++i) {
        SCOPED_TRACE(between[i].first);
        if (i == 0)
            std::thread([this] { EXPECT_TRUE(FSocket.Active()); }).join();
        else
            EXPECT_TRUE(FSocket.Active());
        PeerSends("stray");
        ASSERT_TRUE(FSocket.Wait(3000));
        between[i].second(FSocket);
        FSocket.Drain();
        EXPECT_EQ(FSocket.BytesWaiting(), 0);
    }
    EXPECT_TRUE(Errors().empty());
}

// A receive that waits: what comes within the time, nothing once it has passed (a time of
// 0 does not wait at all), and the peer's close as the end of the line.
TEST_F(TConnected, ReceiveWithinWaitsForBytesOrTheTime) {
    ByteString data;
    auto start = TClock::now();
    EXPECT_EQ(FSocket.ReceiveWithin(data, 10, 0), 0);
    EXPECT_LT(TClock::now() - start, std::chrono::seconds(2));
    start = TClock::now();
    EXPECT_EQ(FSocket.ReceiveWithin(data, 10, 30), 0);
    EXPECT_GE(TClock::now() - start, std::chrono::milliseconds(25));
    EXPECT_LT(TClock::now() - start, std::chrono::seconds(2));

    std::thread peer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PeerSends("ab");
    });
    EXPECT_EQ(FSocket.ReceiveWithin(data, 10, 5000), 2);
    peer.join();
    EXPECT_EQ(data, "ab");
    shutdown(FPeer, SHUT_WR);
    EXPECT_EQ(FSocket.ReceiveWithin(data, 10, 5000), -1);
    EXPECT_FALSE(FSocket.Active());
    EXPECT_TRUE(Errors().empty());
}

// What was sent before the peer closed is still delivered; then the line is closed,
// and that is no error.
TEST_F(TConnected, PeerCloseEndsTheConnectionQuietly) {
    PeerSends("ab");
    shutdown(FPeer, SHUT_WR);
    ASSERT_TRUE(FSocket.Wait(3000));
    ASSERT_TRUE(WaitUntil([this] { return FSocket.BytesWaiting() == 2; }));
    ByteString data;
    EXPECT_EQ(FSocket.Receive(data, 10), 2);
    EXPECT_TRUE(FSocket.Wait(3000));
    EXPECT_EQ(FSocket.Receive(data, 10), -1);
    EXPECT_FALSE(FSocket.Active());
    EXPECT_EQ(FSocket.Send("x"), -1);
    EXPECT_TRUE(Errors().empty());
}

// A reset of an active connection is reported once, on the failing call; the calls
// after it fail without reporting it again.
TEST_F(TConnected, ResetIsReportedOnceByTheFailingCall) {
    using TCall = std::function<int32_t(TClientSocket&)>;
    const std::vector<std::pair<const char*, TCall>> calls = {
        {"Receive",
         [](TClientSocket& s) {
             ByteString d;
             return s.Receive(d, 10);
         }},
        {"Send", [](TClientSocket& s) { return s.Send("frame"); }},
        {"BytesWaiting", [](TClientSocket& s) { return s.BytesWaiting() == 0 ? -1 : 0; }},
        {"Active", [](TClientSocket& s) { return s.Active() ? 0 : -1; }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        if (FPeer < 0) SetUp();
        FListener.Reset(FPeer);
        FPeer = -1;
        ASSERT_TRUE(FSocket.Wait(3000));
        EXPECT_EQ(call.second(FSocket), -1);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], ECONNRESET);
        EXPECT_FALSE(FSocket.Active());
        ByteString data;
        EXPECT_EQ(FSocket.Receive(data, 10), -1);
        EXPECT_EQ(FSocket.Send("again"), -1);
        EXPECT_EQ(Errors().size(), 1u);
        FErrors.clear();
    }
}

// Close on another thread ends a long wait at once, and the waiting thread's next calls
// fail quietly. Run under ThreadSanitizer, this also shows that no released descriptor is
// used.
TEST_F(TConnected, CloseEndsAWaitOnAnotherThread) {
    for (int round = 0; round < 10; ++round) {
        if (round > 0) SetUp();
        std::atomic<bool> waiting{false};
        bool woke = false;
        int32_t received = 0;
        std::thread waiter([&] {
            waiting = true;
            ByteString data;
            // Every other round waits inside the receive itself.
            if (round % 2 == 0) {
                woke = FSocket.Wait(20000);
                received = FSocket.Receive(data, 10);
            } else {
                received = FSocket.ReceiveWithin(data, 10, 20000);
                woke = true;
            }
            FSocket.Drain();
            FSocket.Send("late");
        });
        ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
        const auto start = TClock::now();
        FSocket.Close();
        waiter.join();
        EXPECT_LT(TClock::now() - start, std::chrono::seconds(10)); // not the 20 s wait
        EXPECT_TRUE(woke);
        EXPECT_EQ(received, -1);
        EXPECT_FALSE(FSocket.Active());
    }
    EXPECT_TRUE(Errors().empty());
}

// Close from another thread returns only once a notification in progress has ended, so
// the handler's owner may go away right after it.
TEST(ClientSocket, CloseWaitsForANotificationOnAnotherThread) {
    TLoopbackPort refusing(false);
    std::atomic<bool> entered{false};
    std::atomic<bool> done{false};
    TClientSocket socket;
    socket.SetOnError([&](int& code) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        done = true;
        code = 0;
    });
    socket.SetHost("127.0.0.1");
    socket.SetPort(refusing.Port());
    socket.Open();
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    socket.Close();
    EXPECT_TRUE(done);
}

TEST(ClientSocket, CallsOnASocketThatIsNotActiveFailQuietly) {
    TLoopbackPort listener(true, 0);
    TBacklogFiller filler;
    const bool connecting = filler.Fill(listener.Port());
    int reported = 0;
    TClientSocket socket;
    socket.SetOnError([&](int&) { ++reported; });
    for (int state = 0; state < (connecting ? 2 : 1); ++state) {
        SCOPED_TRACE(state == 0 ? "never opened" : "connecting");
        if (state == 1) {
            socket.SetHost("127.0.0.1");
            socket.SetPort(listener.Port());
            socket.Open();
        }
        ByteString data;
        EXPECT_FALSE(socket.Active());
        EXPECT_EQ(socket.Receive(data, 10), -1);
        EXPECT_EQ(socket.Send("frame"), -1);
        EXPECT_EQ(socket.BytesWaiting(), 0);
        EXPECT_TRUE(socket.Wait(20000)); // at once: there is no line to wait on
        socket.Drain();
    }
    socket.Close();
    EXPECT_EQ(reported, 0);
}

// A failed attempt leaves the socket closed, and a closed socket holds no thread and no
// descriptor, whether or not the handler closed it, before any further call.
TEST(ClientSocket, AFailedAttemptLeavesNothingBehind) {
    TLoopbackPort refusing(false);
    for (bool closeInHandler : {true, false}) {
        SCOPED_TRACE(closeInHandler ? "handler closes" : "handler only records");
        const TProcessResources before;
        std::atomic<int> reported{0};
        TClientSocket socket;
        socket.SetOnError([&](int& code) {
            if (closeInHandler) socket.Close();
            ++reported;
            code = 0;
        });
        socket.SetHost("127.0.0.1");
        socket.SetPort(refusing.Port());
        socket.Open();
        ASSERT_TRUE(WaitUntil([&] { return reported.load() == 1; }));
        EXPECT_FALSE(socket.Active());
        EXPECT_TRUE(BackTo(before));
    }
}

} // namespace client_socket_test

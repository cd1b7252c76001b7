// A direct request leaves the channel's status and items alone, whether it succeeds or
// fails; only a socket error during its exchange is recorded, and closes the channel.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "direct_peers.h"
#include "fixtures/loopback_listener.h"
#include "fixtures/wait_until.h"

namespace status_api_test {

namespace {

constexpr int16_t Channel = 11;

// What a host sees of the channel's status and its two items.
struct TSnapshot {
    int32_t ErrorCode, ErrorCount;
    uint8_t OnLine;
    int32_t States[2];
    uint16_t Values[2];
    bool operator==(const TSnapshot& o) const {
        return ErrorCode == o.ErrorCode && ErrorCount == o.ErrorCount && OnLine == o.OnLine &&
               States[0] == o.States[0] && States[1] == o.States[1] && Values[0] == o.Values[0] &&
               Values[1] == o.Values[1];
    }
};

void PrintTo(const TSnapshot& s, std::ostream* os) {
    *os << "code " << s.ErrorCode << ", count " << s.ErrorCount << ", online " << int(s.OnLine)
        << ", states " << s.States[0] << " " << s.States[1] << ", values " << s.Values[0] << " "
        << s.Values[1];
}

TSnapshot Snapshot() {
    TSnapshot s{
        QUENDA_ErrorCode(Channel), QUENDA_ErrorCount(Channel), QUENDA_IsOnLine(Channel), {}, {}};
    for (int16_t i = 0; i < 2; ++i) {
        s.States[i] = QUENDA_GetItemState(Channel, i);
        QUENDA_GetDecimalValue(Channel, i, &s.Values[i]);
    }
    return s;
}

TEST(DirectStatus, RequestsThatSucceedOrFailChangeNeitherStatusNorItems) {
    TLibmodbusPeer peer(true);
    // A short time-out: the failing requests below wait for it.
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", peer.Slave().Port(), 100, 5, 1));
    ASSERT_TRUE(QUENDA_ClearItems(Channel));
    // Items on the very registers and coils the requests read and write.
    ASSERT_EQ(0, QUENDA_AddItem(Channel, 0, PeerSlaveId, 3, 1, 2));
    ASSERT_EQ(1, QUENDA_AddItem(Channel, 0, PeerSlaveId, 1, 1, 2));
    ASSERT_TRUE(OpenAndWait(Channel));
    // A poll pass against the silent slave leaves an error code, a count and failed items,
    // which a direct request must neither clear nor add to.
    peer.Slave().SetSilent(true);
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    WaitUntil([] { return QUENDA_ErrorCount(Channel) != 0; }, 3000, 10);
    ASSERT_TRUE(QUENDA_StopComm(Channel));
    ASSERT_NE(0, QUENDA_ErrorCode(Channel));
    peer.Slave().SetSilent(false);
    ASSERT_TRUE(QUENDA_SetDecimalValue(Channel, 0, 0x0505)); // a pending write stays pending
    const TSnapshot before = Snapshot();

    peer.Fill(3, 1, {0x2222});
    uint16_t word = 0;
    uint8_t coil = 1;
    EXPECT_EQ(0, QUENDA_ReadHoldingRegisters(Channel, PeerSlaveId, 1, 1, &word, 2));
    EXPECT_EQ(0x2222, word);
    EXPECT_EQ(0, QUENDA_WriteCoilStatus(Channel, PeerSlaveId, 1, 1, &coil, 1));
    EXPECT_EQ(before, Snapshot());

    peer.Slave().SetSilent(true);
    EXPECT_EQ(4120, QUENDA_ReadHoldingRegisters(Channel, PeerSlaveId, 1, 1, &word, 2));
    EXPECT_EQ(9120, QUENDA_WriteCoilStatus(Channel, PeerSlaveId, 1, 1, &coil, 1));
    EXPECT_EQ(before, Snapshot());
    QUENDA_CloseComm(Channel);
    QUENDA_ClearItems(Channel);
}

// Accepts one connection, takes the first request and resets the connection a little later,
// while the request waits for its answer.
class TResettingServer {
public:
    TResettingServer() {
        FThread = std::thread([this] { Serve(); });
    }
    ~TResettingServer() {
        FStop = true;
        FThread.join();
    }
    int Port() const { return FListener.Port(); }

private:
    // Waits for fd to become readable, bounded by the stop flag and about 5 s.
    bool WaitReadable(int fd) {
        for (int i = 0; i < 250 && !FStop; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    void Serve() {
        if (!WaitReadable(FListener.Fd())) return;
        const int client = FListener.Accept(0);
        if (client < 0) return;
        char buf[260];
        if (WaitReadable(client)) (void)!read(client, buf, sizeof buf);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        FListener.Reset(client);
    }
    TLoopbackPort FListener{true, 1};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

TEST(DirectStatus, SocketErrorDuringTheExchangeIsRecordedAndClosesTheChannel) {
    TResettingServer server;
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", server.Port(), 1000, 5, 1));
    ASSERT_TRUE(OpenAndWait(Channel));
    uint16_t words[2] = {7, 7};
    EXPECT_EQ(4120, QUENDA_ReadHoldingRegisters(Channel, 1, 1, 2, words, sizeof words));
    EXPECT_EQ(ECONNRESET, QUENDA_ErrorCode(Channel));
    EXPECT_EQ(1, QUENDA_ErrorCount(Channel));
    EXPECT_FALSE(QUENDA_IsOpened(Channel));
    EXPECT_EQ(7, words[0]);
    EXPECT_EQ(4004, QUENDA_ReadHoldingRegisters(Channel, 1, 1, 2, words, sizeof words));
}

} // namespace

} // namespace status_api_test

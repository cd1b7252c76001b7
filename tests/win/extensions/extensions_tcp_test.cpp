// The extensions over Winsock under Wine, against the peer's libmodbus slave on loopback
// TCP (peer_main.cpp): reconnection, the frame trace, item states and the cycle pauses.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "extension_channel.h"

namespace {
using Clock = std::chrono::steady_clock;

class TTcpExtensions : public TExtensionChannel {
protected:
    void SetUp() override {
        if (PeerTcpPort() == 0) GTEST_SKIP() << "run through quenda-win-peer (QUENDA_PEER_TCP)";
        ASSERT_EQ(QUENDA_SetParam(Channel, 2, "127.0.0.1", PeerTcpPort(), 300, 0, 1), 1);
    }
};

// What the trace callback received, in order.
struct TTraced {
    int32_t Direction;
    std::string Bytes;
    int64_t TimeUs;
};
struct TTraceLog {
    std::mutex Lock;
    std::vector<TTraced> Entries;

    std::vector<TTraced> Take() {
        std::lock_guard<std::mutex> hold(Lock);
        return std::move(Entries);
    }
    // The times of the sent frames.
    std::vector<int64_t> SentTimes() {
        std::vector<int64_t> times;
        for (const TTraced& e : Take())
            if (e.Direction == QUENDA_TRACE_SENT) times.push_back(e.TimeUs);
        return times;
    }
};

void QUENDA_CALLBACK Trace(void* context, int32_t direction, const uint8_t* bytes, int32_t length,
                           int64_t timeUs) {
    auto* log = static_cast<TTraceLog*>(context);
    std::lock_guard<std::mutex> hold(log->Lock);
    log->Entries.push_back(
        {direction, std::string(reinterpret_cast<const char*>(bytes), length), timeUs});
}

// The processor time of this process so far, in ms.
double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
    auto ms = [](const FILETIME& t) {
        return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}
} // namespace

TEST_F(TTcpExtensions, PollingResumesAfterTheSlaveIsRestartedOnItsPort) {
    ASSERT_NO_FATAL_FAILURE(StartPolling(IntervalMs));
    ASSERT_EQ(PeerCommand("tcp-down"), "ok");
    ExpectOutage();
    // Every failed attempt records Winsock's refusal and counts one.
    EXPECT_TRUE(WaitUntil([] { return QUENDA_ErrorCode(Channel) == 10061; }))
        << QUENDA_ErrorCode(Channel);
    const int32_t count = QUENDA_ErrorCount(Channel);
    EXPECT_TRUE(WaitUntil([&] { return QUENDA_ErrorCount(Channel) >= count + 2; }));
    ASSERT_EQ(PeerCommand("tcp-up"), "ok");
    ExpectResumed();
}

// Each request is one sent frame, followed by the chunks of its answer; the times are the
// library's monotonic microseconds.
TEST_F(TTcpExtensions, TheTraceHasEveryFrameInOrderWithRisingTimes) {
    TTraceLog log;
    ASSERT_EQ(QUENDA_SetTrace(Channel, Trace, &log), 1);
    ASSERT_NO_FATAL_FAILURE(OpenChannel());
    uint16_t values[2] = {};
    ASSERT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 2, values, sizeof values), 0);
    Sleep(100);
    ASSERT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 1, values, 2), 0);
    const std::vector<TTraced> entries = log.Take();
    // Read 2 and 1 registers: request 12 bytes each, answers 13 and 11.
    const size_t answered[] = {13, 11};
    size_t request = 0, received = 0;
    std::vector<int64_t> sent;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TTraced& e = entries[i];
        SCOPED_TRACE(i);
        if (i > 0) {
            EXPECT_GE(e.TimeUs, entries[i - 1].TimeUs);
        }
        if (e.Direction == QUENDA_TRACE_SENT) {
            ASSERT_LT(request, 2u) << "only two requests were sent";
            if (request > 0) {
                EXPECT_EQ(received, answered[request - 1]);
            }
            EXPECT_EQ(e.Bytes.size(), 12u);
            EXPECT_EQ(e.Bytes[7], 3) << "read holding registers";
            sent.push_back(e.TimeUs);
            ++request, received = 0;
        } else {
            EXPECT_EQ(e.Direction, QUENDA_TRACE_RECEIVED);
            EXPECT_EQ(request > 0, true) << "an answer before its request";
            received += e.Bytes.size();
        }
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(received, answered[1]);
    EXPECT_GE(sent[1] - sent[0], 90000) << "100 ms apart, in microseconds";
    EXPECT_LT(sent[1] - sent[0], 10000000);
    ASSERT_EQ(QUENDA_CloseComm(Channel), 1);
    EXPECT_EQ(QUENDA_SetTrace(Channel, nullptr, nullptr), 1);
}

TEST_F(TTcpExtensions, ItemStatesFollowThePolling) {
    ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 11, 2), 0);
    ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 12, 1), 1);
    struct TCase {
        int16_t Channel, Index;
        int32_t State;
    } unread[] = {
        {Channel, 0, 2}, {Channel, 1, 2}, {Channel, 2, -1}, {Channel, -1, -1}, {255, 0, -1}};
    for (const TCase& c : unread)
        EXPECT_EQ(QUENDA_GetItemState(c.Channel, c.Index), c.State) << c.Channel << " " << c.Index;
    ASSERT_EQ(QUENDA_SetDecimalValue(Channel, 0, 4321), 1);
    EXPECT_EQ(State(0), 3) << "write pending";
    ASSERT_NO_FATAL_FAILURE(OpenChannel());
    ASSERT_EQ(QUENDA_StartComm(Channel), 1);
    EXPECT_TRUE(WaitUntil([] { return State(0) == 1 && State(1) == 1; }));
    uint16_t value = 0;
    EXPECT_EQ(QUENDA_GetDecimalValue(Channel, 0, &value), 1);
    EXPECT_EQ(value, 4321);
}

// After a cycle that sent requests the channel waits the busy pause: the sent frames of
// one item are that far apart.
TEST_F(TTcpExtensions, TheBusyPauseSpacesTheCycles) {
    constexpr int32_t PauseMs = 200;
    TTraceLog log;
    ASSERT_EQ(QUENDA_SetTrace(Channel, Trace, &log), 1);
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_BUSY_PAUSE, PauseMs), 1);
    ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 1, 2), 0);
    ASSERT_NO_FATAL_FAILURE(OpenChannel());
    ASSERT_EQ(QUENDA_StartComm(Channel), 1);
    Sleep(1000);
    ASSERT_EQ(QUENDA_StopComm(Channel), 1);
    const std::vector<int64_t> sent = log.SentTimes();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_LE(sent.size(), 6u);
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i] - sent[i - 1], PauseMs * 1000 - 5000) << i;
}

// An idle pause (nothing to send on page 0) ends at once when the page with the item
// becomes active, and StopComm ends it too, far inside the pause.
TEST_F(TTcpExtensions, APageSwitchOrAStopEndsALongIdlePause) {
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_IDLE_PAUSE, 60000), 1);
    ASSERT_EQ(QUENDA_AddItem(Channel, 2, SlaveId, 3, 1, 2), 0);
    ASSERT_NO_FATAL_FAILURE(OpenChannel());
    ASSERT_EQ(QUENDA_StartComm(Channel), 1);
    Sleep(100); // in its first idle pause
    EXPECT_EQ(State(0), 2);
    auto start = Clock::now();
    ASSERT_EQ(QUENDA_SetActivePage(Channel, 2), 1);
    EXPECT_TRUE(WaitUntil([] { return State(0) == 1; }));
    EXPECT_LT(MsSince(start), 5000);
    ASSERT_EQ(QUENDA_SetActivePage(Channel, 0), 1);
    Sleep(100);
    start = Clock::now();
    EXPECT_EQ(QUENDA_StopComm(Channel), 1);
    EXPECT_LT(MsSince(start), 5000);
}

// Every channel started on a closed line: with the idle pause 0 they sleep until asked.
TEST(IdlePause, ZeroLetsEveryStartedChannelOnAClosedLineSleep) {
    // The instrument first: a thread that spins for 200 ms shows in the process's times.
    const double idle = ProcessCpuMs();
    ASSERT_GE(idle, 0);
    std::atomic<bool> spin{true};
    std::thread spinner([&] {
        while (spin.load()) {
        }
    });
    Sleep(200);
    spin = false;
    spinner.join();
    ASSERT_GE(ProcessCpuMs() - idle, 100) << "GetProcessTimes does not count this process";

    for (int16_t ch = 0; ch < 255; ++ch) {
        ASSERT_EQ(QUENDA_SetOption(ch, QUENDA_OPTION_IDLE_PAUSE, 0), 1);
        ASSERT_EQ(QUENDA_StartComm(ch), 1);
    }
    Sleep(200);
    const double before = ProcessCpuMs();
    const auto start = Clock::now();
    Sleep(2000);
    const double used = ProcessCpuMs() - before, wall = MsSince(start);
    const auto stopping = Clock::now();
    for (int16_t ch = 0; ch < 255; ++ch)
        EXPECT_EQ(QUENDA_StopComm(ch), 1);
    EXPECT_LT(MsSince(stopping), 5000);
    EXPECT_LT(used, wall / 100) << "ms of processor time in " << wall << " ms";
}

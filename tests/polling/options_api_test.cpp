// Channel options through the exports: exception answers, broadcast writes, the option
// setter's refusals.
#include <time.h>

#include <chrono>

#include "fixtures/elapsed.h"
#include "fixtures/pty_pair.h"
#include "fixtures/scripted_slave.h"
#include "poll_channel.h"

namespace options_api_test {

namespace {
using Clock = std::chrono::steady_clock;

// A read that runs past the slave's 10000 registers: libmodbus answers exception 2.
constexpr int16_t PastTheEnd = 9999;

class TOptionChannel : public TPollChannel {
protected:
    void TearDown() override {
        // Options belong to the channel number and outlast the fixture object, so a value left
        // behind would reach the next test. The loop relies on the option numbers being
        // consecutive.
        for (int32_t option = QUENDA_OPTION_EXCEPTIONS; option <= QUENDA_OPTION_IDLE_PAUSE;
             ++option)
            QUENDA_SetOption(Channel, option, Defaults(option));
        TPollChannel::TearDown();
    }
    static int32_t Defaults(int32_t option) {
        if (option == QUENDA_OPTION_BROADCAST_DELAY) return 100;
        return option >= QUENDA_OPTION_BUSY_PAUSE ? 1 : 0;
    }
};

TEST_P(TOptionChannel, ExceptionAnswerEndsTheRequestOnlyWithTheOption) {
    struct TCase {
        int32_t Option;
        int32_t Result;
        size_t Frames; // requests the slave saw
    };
    // With the option on, the exception answer ends the call after one request. With it off, the
    // request is repeated up to the three attempts given to Configure, and the call returns 4120.
    for (const TCase& c : {TCase{1, 4140, 1}, TCase{0, 4120, 3}}) {
        SCOPED_TRACE(c.Option);
        Configure(150, 1, 3);
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_EXCEPTIONS, c.Option), 1);
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([&] { return QUENDA_IsOpened(Channel) != 0; }));
        FSlave->ClearRequests();
        uint16_t values[5] = {};
        EXPECT_EQ(
            QUENDA_ReadHoldingRegisters(Channel, SlaveId, PastTheEnd, 5, values, sizeof values),
            c.Result);
        EXPECT_EQ(Requests(3).size(), c.Frames);
        // The high byte is the function, 3, and the low byte the exception code, 2. It is recorded
        // with the option off as well.
        EXPECT_EQ(QUENDA_GetLastException(Channel), 0x0302);
        // Cleared by ClearError and by the next open.
        QUENDA_ClearError(Channel);
        EXPECT_EQ(QUENDA_GetLastException(Channel), 0);
        QUENDA_CloseComm(Channel);
    }
}

TEST_P(TOptionChannel, AnsweredReadsAreUntouchedByTheOption) {
    Configure(150, 1, 3);
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_EXCEPTIONS, 1), 1);
    SetRegister(10, 1234);
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_IsOpened(Channel) != 0; }));
    uint16_t value = 0;
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 10, 1, &value, sizeof value), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(QUENDA_GetLastException(Channel), 0);
}

// An idle wait (nothing to send on page 0) ends at once when the page with the items
// becomes active, and StopComm ends it too, far inside the pause.
TEST_P(TOptionChannel, APageSwitchOrAStopEndsAnIdlePause) {
    Configure(150, 0, 1);
    Add(3, 1, 2, 2);
    // One minute is the longest idle pause the setter accepts, so a request or a stop within 5 s
    // has to come from waking the worker, not from the pause running out.
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_IDLE_PAUSE, 60000), 1);
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_IsOpened(Channel) != 0; }));
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // in its first idle pause
    EXPECT_TRUE(Requests(3).empty());
    auto start = Clock::now();
    ASSERT_TRUE(QUENDA_SetActivePage(Channel, 2));
    EXPECT_TRUE(WaitUntil([&] { return !Requests(3).empty(); }, 5000));
    EXPECT_LT(MsSince(start), 5000);
    ASSERT_TRUE(QUENDA_SetActivePage(Channel, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start = Clock::now();
    EXPECT_TRUE(QUENDA_StopComm(Channel));
    EXPECT_LT(MsSince(start), 5000);
}

// This clock sums the processor time of all threads in the process, so the channels' workers are
// counted although the test thread takes the reading.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Twenty started channels on closed lines: with a 1 ms pause they would wake 20000 times
// a second; with the idle pause 0 they sleep until asked.
TEST(Pauses, AnIdlePauseOfZeroCostsNoProcessorTime) {
    constexpr int16_t First = 100, Count = 20;
    for (int16_t ch = First; ch < First + Count; ++ch) {
        // The pause has to be set before the start, since a started channel refuses options; for
        // the same reason it is put back after the stop below.
        ASSERT_EQ(QUENDA_SetOption(ch, QUENDA_OPTION_IDLE_PAUSE, 0), 1);
        ASSERT_TRUE(QUENDA_StartComm(ch));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double used = ProcessCpuMs() - before;
    const auto start = Clock::now();
    for (int16_t ch = First; ch < First + Count; ++ch) {
        EXPECT_TRUE(QUENDA_StopComm(ch));
        QUENDA_SetOption(ch, QUENDA_OPTION_IDLE_PAUSE, 1);
    }
    EXPECT_LT(used, 60.0); // generous: the machine is shared
    EXPECT_LT(MsSince(start), 5000);
}

INSTANTIATE_TEST_SUITE_P(Links, TOptionChannel, testing::ValuesIn(LinksWhere(LibmodbusLink)),
                         LinkName);

constexpr int16_t Serial = 5;

// The last argument is the number of attempts in all, not of extra ones: 2 gives two frames in the
// broadcast test.
void ConfigureSerial(const std::string& path, int32_t timeoutMs, int16_t retries) {
    ASSERT_TRUE(QUENDA_SetCommDevice(Serial, path.c_str()));
    ASSERT_TRUE(QUENDA_SetComm(Serial, 1, 2, 115200, 0, 8, 0, 0));
    ASSERT_TRUE(QUENDA_SetParam(Serial, 1, "", 502, timeoutMs, 1, retries));
}

// The order matters: options are refused while the channel is started, and item edits while it is
// started or open, so the stop and the close come first. The reconnect option is not covered; the
// test that sets it restores it.
void ResetSerial() {
    QUENDA_StopComm(Serial);
    QUENDA_CloseComm(Serial);
    QUENDA_ClearItems(Serial);
    QUENDA_SetOption(Serial, QUENDA_OPTION_EXCEPTIONS, 0);
    QUENDA_SetOption(Serial, QUENDA_OPTION_BROADCAST, 0);
    QUENDA_SetOption(Serial, QUENDA_OPTION_BROADCAST_DELAY, 100);
    QUENDA_SetCommDevice(Serial, nullptr);
}

TEST(Exceptions, APollBlockAnsweredByAnExceptionFailsItsItems) {
    auto slave = TScriptedSlave::Serial(TScriptFraming::Rtu);
    // The answer comes from slave 17 (0x11). 0x83 is function 3 with the high bit set, which marks
    // an exception, and 2 is its code; GetLastException returns the pair as 0x0302.
    slave->Script({{{0, ScriptAnswer(TScriptFraming::Rtu, std::string("\x11\x83\x02", 3))}}});
    ConfigureSerial(slave->DevicePath(), 1000, 3);
    ASSERT_EQ(QUENDA_SetOption(Serial, QUENDA_OPTION_EXCEPTIONS, 1), 1);
    // Registers 1 and 2 are adjacent and share one read block, so the single scripted answer has
    // to fail both items.
    ASSERT_GE(QUENDA_AddItem(Serial, 0, 17, 3, 1, 2), 0);
    ASSERT_GE(QUENDA_AddItem(Serial, 0, 17, 3, 2, 2), 0);
    ASSERT_TRUE(QUENDA_OpenComm(Serial));
    const auto start = Clock::now();
    ASSERT_TRUE(QUENDA_StartComm(Serial));
    EXPECT_TRUE(WaitUntil([] { return QUENDA_ErrorCode(Serial) == 1140; }, 3000));
    // Well before a single time-out of 1 s: the answer ended the block.
    EXPECT_LT(MsSince(start), 900);
    EXPECT_EQ(QUENDA_GetItemState(Serial, 0), 0);
    EXPECT_EQ(QUENDA_GetItemState(Serial, 1), 0);
    EXPECT_EQ(QUENDA_GetLastException(Serial), 0x0302);
    ResetSerial();
}

TEST(Broadcast, ASerialWriteToSlaveZeroGoesOutOnceWithTheOption) {
    struct TCase {
        int32_t Option;
        int32_t Result;
        size_t Frames;
    };
    // With the option the write goes out once, no answer is awaited, and the call succeeds after
    // the broadcast delay. Without it slave 0 is treated like any other: nobody answers on the
    // pty, so both attempts of 100 ms time out and the call returns 5120.
    for (const TCase& c : {TCase{1, 0, 1}, TCase{0, 5120, 2}}) {
        SCOPED_TRACE(c.Option);
        TPtyPair pty;
        ConfigureSerial(pty.SlavePath(), 100, 2);
        ASSERT_EQ(QUENDA_SetOption(Serial, QUENDA_OPTION_BROADCAST, c.Option), 1);
        ASSERT_EQ(QUENDA_SetOption(Serial, QUENDA_OPTION_BROADCAST_DELAY, 60), 1);
        ASSERT_TRUE(QUENDA_OpenComm(Serial));
        const uint16_t values[2] = {7, 8};
        const auto start = Clock::now();
        EXPECT_EQ(QUENDA_WriteHoldingRegisters(Serial, 0, 1, 2, values, sizeof values), c.Result);
        if (c.Option == 1) {
            EXPECT_GE(MsSince(start), 60); // the slaves' turnaround
        }
        // Each frame of a 2-register write to slave 0 is 13 bytes on RTU.
        const std::string seen = pty.Read(13 * (c.Frames + 1), 300);
        EXPECT_EQ(seen.size(), 13 * c.Frames);
        EXPECT_EQ(seen.substr(0, 2), std::string("\x00\x10", 2));
        ResetSerial();
    }
}

TEST(Options, SetterRefusesWhatItCannotStore) {
    struct TCase {
        int16_t Channel;
        int32_t Option;
        int32_t Value;
        int32_t Stored;
    };
    // The rows build on each other: a refused value has to leave the one stored before it, so the
    // delay stays 10000 after 10001 is refused. Channels 255 and -1 lie outside the channel range.
    const TCase cases[] = {
        {Serial, QUENDA_OPTION_EXCEPTIONS, 1, 1},
        {Serial, QUENDA_OPTION_EXCEPTIONS, 2, 0},
        {Serial, QUENDA_OPTION_BROADCAST_DELAY, 10000, 1},
        {Serial, QUENDA_OPTION_BROADCAST_DELAY, 10001, 0},
        {Serial, QUENDA_OPTION_RECONNECT, 600000, 1},
        {Serial, QUENDA_OPTION_RECONNECT, -1, 0},
        {Serial, QUENDA_OPTION_RECONNECT_AFTER, 1001, 0},
        {Serial, QUENDA_OPTION_IDLE_PAUSE, 60001, 0},
        {Serial, 0, 0, 0},
        {Serial, QUENDA_OPTION_CLOSE_ABANDONS, 2, 0},
        {Serial, 99, 0, 0},
        {255, QUENDA_OPTION_EXCEPTIONS, 1, 0},
        {-1, QUENDA_OPTION_EXCEPTIONS, 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Channel << " " << c.Option << " " << c.Value);
        // For an unknown channel or option this is -1 both before and after, so the comparison
        // below holds for those rows too.
        const int32_t before = QUENDA_GetOption(c.Channel, c.Option);
        EXPECT_EQ(QUENDA_SetOption(c.Channel, c.Option, c.Value), c.Stored);
        EXPECT_EQ(QUENDA_GetOption(c.Channel, c.Option), c.Stored ? c.Value : before);
    }
    EXPECT_EQ(QUENDA_GetOption(255, QUENDA_OPTION_EXCEPTIONS), -1);
    EXPECT_EQ(QUENDA_GetOption(Serial, 99), -1);
    EXPECT_EQ(QUENDA_GetLastException(255), -1);
    // A started channel keeps its options.
    ASSERT_TRUE(QUENDA_StartComm(Serial));
    EXPECT_EQ(QUENDA_SetOption(Serial, QUENDA_OPTION_BUSY_PAUSE, 5), 0);
    EXPECT_EQ(QUENDA_GetOption(Serial, QUENDA_OPTION_BUSY_PAUSE), 1);
    ResetSerial();
    // The table above left 600000 here. This has to follow ResetSerial, whose stop makes the
    // channel accept options again.
    QUENDA_SetOption(Serial, QUENDA_OPTION_RECONNECT, 0);
}

TEST(Options, DefaultsAreTheWrittenBehaviour) {
    // Entry n - 1 belongs to option n, so the entries must stay in the order of the option
    // numbers. The check after the loop expects no option beyond the last one, so adding one there
    // fails the test until this list is extended.
    const int32_t defaults[] = {0, 0, 100, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int32_t option = 1; option <= QUENDA_OPTION_IN_FLIGHT; ++option)
        EXPECT_EQ(QUENDA_GetOption(200, option), defaults[option - 1]) << option;
    EXPECT_EQ(QUENDA_GetOption(200, QUENDA_OPTION_IN_FLIGHT + 1), -1);
}
} // namespace

} // namespace options_api_test

// The extensions over a COM port under Wine: the peer's libmodbus RTU slave behind a
// null-modem cable linked as COM<n> of the prefix (peer_main.cpp).
#include "extension_channel.h"

namespace {
using Clock = std::chrono::steady_clock;

class TComChannel : public TExtensionChannel {
protected:
    void SetUp() override {
        if (PeerCom() == 0) GTEST_SKIP() << "run through quenda-win-peer, which links the COM port";
        if (!ComWaitsWork()) GTEST_SKIP() << "Wine ends every event wait on a pty at once";
        PeerRequests(); // from a clean slate
    }
    void Configure(int16_t com, int32_t timeoutMs, int16_t retries) {
        ASSERT_EQ(QUENDA_SetComm(Channel, com, 2, 115200, 0, 8, 0, 0), 1);
        ASSERT_EQ(QUENDA_SetParam(Channel, 1, "", 502, timeoutMs, 0, retries), 1);
    }
    static std::string PeerName(const char* form) {
        char name[32];
        std::snprintf(name, sizeof name, form, PeerCom());
        return name;
    }
};
} // namespace

// Without a device path the port number names the port; a path names it in any of the
// forms a Windows host writes, whatever the port number; null or "" restores the number.
TEST_F(TComChannel, TheDevicePathNamesThePort) {
    struct TCase {
        int16_t Com;      // 0: the peer's port
        const char* Form; // nullptr: no path
        bool Opens;
    } cases[] = {{0, nullptr, true},          {0, "", true},       {99, "COM%d", true},
                 {99, "\\\\.\\COM%d", true},  {99, "com%d", true}, {0, "COM%d9", false},
                 {0, "\\\\.\\COM%d9", false}, {99, "", false}};
    for (const TCase& c : cases) {
        const std::string path = c.Form != nullptr ? PeerName(c.Form) : "";
        SCOPED_TRACE(testing::Message() << "COM" << c.Com << " path '" << path << "'");
        ASSERT_NO_FATAL_FAILURE(Configure(c.Com != 0 ? c.Com : PeerCom(), 300, 1));
        ASSERT_EQ(QUENDA_SetCommDevice(Channel, c.Form != nullptr ? path.c_str() : nullptr), 1);
        EXPECT_EQ(QUENDA_OpenComm(Channel), c.Opens ? 1 : 0);
        if (c.Opens) {
            uint16_t value = 1;
            EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 1, 1, &value, 2), 0);
            EXPECT_EQ(QUENDA_SetCommDevice(Channel, "COM1"), 0) << "refused while connected";
        }
        EXPECT_EQ(QUENDA_CloseComm(Channel), 1);
    }
}

TEST_F(TComChannel, AnExceptionAnswerEndsTheRequestOnlyWithTheOption) {
    struct TCase {
        int32_t Option;
        int32_t Result;
        size_t Frames; // requests the slave saw
    };
    ASSERT_NO_FATAL_FAILURE(Configure(PeerCom(), 300, 3));
    for (const TCase& c : {TCase{1, 4140, 1}, TCase{0, 4120, 3}}) {
        SCOPED_TRACE(c.Option);
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_EXCEPTIONS, c.Option), 1);
        ASSERT_NO_FATAL_FAILURE(OpenChannel());
        uint16_t values[5] = {};
        // Past the slave's 10000 registers: libmodbus answers exception 2.
        EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 9999, 5, values, sizeof values),
                  c.Result);
        EXPECT_EQ(PeerRequests().size(), c.Frames);
        EXPECT_EQ(QUENDA_GetLastException(Channel), 0x0302);
        QUENDA_ClearError(Channel);
        EXPECT_EQ(QUENDA_GetLastException(Channel), 0);
        ASSERT_EQ(QUENDA_CloseComm(Channel), 1);
    }
}

TEST_F(TComChannel, ABroadcastWriteGoesOutOnceAndWaitsTheDelay) {
    struct TCase {
        int32_t Option;
        int32_t Result;
        size_t Frames;
    };
    constexpr int32_t DelayMs = 150;
    ASSERT_NO_FATAL_FAILURE(Configure(PeerCom(), 100, 2));
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_BROADCAST_DELAY, DelayMs), 1);
    for (const TCase& c : {TCase{1, 0, 1}, TCase{0, 5120, 2}}) {
        SCOPED_TRACE(c.Option);
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_BROADCAST, c.Option), 1);
        ASSERT_NO_FATAL_FAILURE(OpenChannel());
        const uint16_t values[2] = {7, 8};
        const auto start = Clock::now();
        EXPECT_EQ(QUENDA_WriteHoldingRegisters(Channel, 0, 1, 2, values, sizeof values), c.Result);
        if (c.Option == 1) {
            EXPECT_GE(MsSince(start), DelayMs); // the slaves' turnaround
        }
        const std::vector<std::string> requests = PeerRequests();
        EXPECT_EQ(requests.size(), c.Frames);
        for (const std::string& r : requests)
            EXPECT_EQ(r, "0010000000020400070008"); // slave 0, 16, at 0, 2 words: 7, 8
        ASSERT_EQ(QUENDA_CloseComm(Channel), 1);
    }
}

// The cable is pulled (the device hangs up and its name goes away) and a new one is linked
// behind the same name: the started channel opens it again by itself.
TEST_F(TComChannel, AReplacedDeviceIsOpenedAgainBehindTheSameName) {
    ASSERT_NO_FATAL_FAILURE(Configure(PeerCom(), 100, 1));
    ASSERT_NO_FATAL_FAILURE(StartPolling(IntervalMs));
    ASSERT_EQ(PeerCommand("com-down"), "ok");
    ExpectOutage();
    // The attempts while the name is gone fail with the system's number for it.
    EXPECT_TRUE(WaitUntil([] { return QUENDA_ErrorCode(Channel) == ERROR_FILE_NOT_FOUND; }))
        << QUENDA_ErrorCode(Channel);
    ASSERT_EQ(PeerCommand("com-up"), "ok");
    ExpectResumed();
}

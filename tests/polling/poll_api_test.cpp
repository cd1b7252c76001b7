// Cyclic polling against an independent slave, through the exported functions only.
#include <algorithm>
#include <cstring>

#include "poll_channel.h"

namespace poll_api_test {

using TPolling = TPollChannel;

TEST_P(TPolling, TenRegistersInOneRequest) {
    for (int a = 101; a <= 110; ++a)
        SetRegister(a, static_cast<uint16_t>(1000 + a));
    AddRun(3, 101, 10);
    OpenAndStart();
    ASSERT_TRUE(WaitUntil([&] { return AllStates(1); }));
    for (int16_t i = 0; i < 10; ++i) {
        uint16_t value = 0;
        ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, i, &value));
        EXPECT_EQ(value, 1101 + i);
    }
    std::vector<std::string> reads = Requests(3);
    ASSERT_FALSE(reads.empty());
    for (const std::string& r : reads)
        EXPECT_EQ(Hex(r), Hex(Bytes({SlaveId, 3, 0, 100, 0, 10})));
    EXPECT_TRUE(QUENDA_IsOnLine(Channel));
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
}

struct TSplitCase {
    const char* Name;
    std::vector<int16_t> Addresses;            // holding registers; 0: an AccessNone item at 9
    std::vector<std::pair<int, int>> Requests; // wire address, quantity
};

// The first cycle's read requests for each layout of the table.
TEST_P(TPolling, BlockSplits) {
    const TSplitCase cases[] = {
        {"130 registers", {}, {{0, 123}, {123, 7}}},
        {"a gap", {5, 6, 8}, {{4, 2}, {7, 1}}},
        {"AccessNone between", {5, 0, 6}, {{4, 1}, {5, 1}}},
    };
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        FSlave->ClearRequests();
        if (c.Addresses.empty()) AddRun(3, 1, 130);
        for (int16_t a : c.Addresses)
            a == 0 ? Add(3, 9, 0) : Add(3, a);
        OpenAndStart();
        size_t n = c.Requests.size();
        ASSERT_TRUE(WaitUntil([&] { return Requests(3).size() >= n; }));
        std::vector<std::string> reads = Requests(3);
        for (size_t i = 0; i < n; ++i) {
            auto [address, quantity] = c.Requests[i];
            EXPECT_EQ(Hex(reads[i]), Hex(Bytes({SlaveId, 3, address >> 8, address & 255,
                                                quantity >> 8, quantity & 255})));
        }
    }
}

// Page 1 at addresses 1 and 2 with a page 2 item at address 2 between them.
TEST_P(TPolling, InterleavedPagesDeliverToTheActivePageOnly) {
    SetRegister(1, 11);
    SetRegister(2, 22);
    Add(3, 1, 2, 1);
    Add(3, 2, 2, 2);
    Add(3, 2, 2, 1);
    ASSERT_TRUE(QUENDA_SetActivePage(Channel, 1));
    OpenAndStart();
    ASSERT_TRUE(WaitUntil([&] { return State(2) == 1; }));
    uint16_t value = 0;
    ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, 2, &value));
    EXPECT_EQ(value, 22);
    ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, 1, &value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(State(1), 2);
    EXPECT_EQ(Hex(Requests(3).at(0)), Hex(Bytes({SlaveId, 3, 0, 0, 0, 2})));
}

TEST_P(TPolling, FloatGoesOutAsOneFunction16) {
    Add(3, 10);
    Add(3, 11);
    OpenAndStart();
    ASSERT_TRUE(QUENDA_SetFloatValue(Channel, 0, 1.0f));
    ASSERT_TRUE(WaitUntil([&] { return !Requests(16).empty() && Register(11) == 0x3F80; }));
    EXPECT_EQ(Hex(Requests(16)[0]), Hex(Bytes({SlaveId, 16, 0, 9, 0, 2, 4, 0, 0, 0x3F, 0x80})));
    EXPECT_EQ(Register(10), 0);
    // Read back in a later cycle.
    float value = 0;
    ASSERT_TRUE(WaitUntil([&] { return AllStates(1); }));
    ASSERT_TRUE(QUENDA_GetFloatValue(Channel, 0, &value));
    EXPECT_EQ(value, 1.0f);
}

struct TCoilCase {
    const char* Name;
    std::vector<uint8_t> Values;
    std::string Request; // function 15 onwards
};

TEST_P(TPolling, CoilsGoOutAsFunction15) {
    const TCoilCase cases[] = {
        {"on off on", {1, 0, 1}, Bytes({15, 0, 0, 0, 3, 1, 5})},
        {"17 on", std::vector<uint8_t>(17, 1), Bytes({15, 0, 0, 0, 17, 3, 0xFF, 0xFF, 1})},
    };
    for (const TCoilCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        FSlave->ClearRequests();
        FSlave->WithMapping([](modbus_mapping_t* m) { std::fill_n(m->tab_bits, 20, 0); });
        int16_t count = static_cast<int16_t>(c.Values.size());
        AddRun(1, 1, count);
        for (int16_t i = 0; i < count; ++i)
            ASSERT_TRUE(QUENDA_SetBooleanValue(Channel, i, c.Values[i]));
        OpenAndStart(); // values set while stopped go out after the start
        ASSERT_TRUE(WaitUntil([&] { return !Requests(15).empty(); }));
        EXPECT_EQ(Hex(Requests(15)[0]), Hex(Bytes({SlaveId}) + c.Request));
        for (int16_t i = 0; i < count; ++i)
            EXPECT_EQ(Coil(i + 1), c.Values[i]) << "coil " << i + 1;
        EXPECT_TRUE(Requests(5).empty());
    }
}

// A discrete input has no write function: 2005 once, and the item is read again.
TEST_P(TPolling, ValueSetOnADiscreteInput) {
    FSlave->WithMapping([](modbus_mapping_t* m) { m->tab_input_bits[6] = 1; });
    Add(2, 7);
    ASSERT_TRUE(QUENDA_SetBooleanValue(Channel, 0, 0));
    OpenAndStart();
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_ErrorCode(Channel) == 2005; }));
    ASSERT_TRUE(WaitUntil([&] { return State(0) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 1);
    uint8_t on = 0;
    ASSERT_TRUE(QUENDA_GetBooleanValue(Channel, 0, &on));
    EXPECT_EQ(on, 1);
    EXPECT_EQ(Requests(2).at(0), Bytes({SlaveId, 2, 0, 6, 0, 1}));
}

TEST_P(TPolling, SilentSlave) {
    Configure(30, 2, 1);
    SetRegister(1, 4321);
    AddRun(3, 1, 2);
    OpenAndStart();
    ASSERT_TRUE(WaitUntil([&] { return AllStates(1); }));
    FSlave->SetSilent(true);
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_ErrorCount(Channel) >= 3; }));
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 1120);
    EXPECT_FALSE(QUENDA_IsOnLine(Channel));
    EXPECT_TRUE(AllStates(1));
    uint16_t value = 0;
    ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, 0, &value));
    EXPECT_EQ(value, 4321);
    // Answering again puts the channel back on line; the error code stays until cleared.
    FSlave->SetSilent(false);
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_IsOnLine(Channel) != 0; }));
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 1120);
    // A new start counts afresh and keeps the last error.
    ASSERT_TRUE(QUENDA_StopComm(Channel));
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 1120);
}

// The stop waits for the block in progress: every block's attempts have gone out, and
// nothing goes out afterwards.
TEST_P(TPolling, StopWhileTheSlaveIsSilent) {
    Configure(40, 20, 3);
    AddRun(3, 1, 2);
    FSlave->SetSilent(true);
    OpenAndStart();
    ASSERT_TRUE(WaitUntil([&] { return Requests(3).size() >= 2; }));
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(QUENDA_StopComm(Channel));
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(QUENDA_IsStarted(Channel));
    EXPECT_LT(took, std::chrono::seconds(10));
    size_t sent = Requests(3).size();
    EXPECT_EQ(sent % 3, 0u) << sent << " attempts";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Requests(3).size(), sent);
    EXPECT_FALSE(QUENDA_StopComm(Channel));
}

// Each block is followed by its FRetryDelay pause, which the cycle time includes.
TEST_P(TPolling, CycleTimeGrowsWithTheBlocks) {
    Configure(200, 50, 1);
    Add(3, 1);
    Add(3, 3);
    OpenAndStart();
    ASSERT_TRUE(WaitUntil([&] { return Requests(3).size() >= 6; }));
    EXPECT_GE(QUENDA_ElapsedTime(Channel), 95);
}

// Starting needs no open line, opening and closing stop the worker first; nothing hangs.
TEST_P(TPolling, StartStopOpenCloseInEveryOrder) {
    AddRun(3, 1, 3);
    enum { Start, Stop, Open, Close };
    std::vector<int> ops{Start, Stop, Open, Close};
    int orders = 0;
    do {
        for (int op : ops) {
            bool wasStarted = QUENDA_IsStarted(Channel);
            switch (op) {
            case Start:
                EXPECT_EQ(QUENDA_StartComm(Channel), wasStarted ? 0 : 1);
                EXPECT_TRUE(QUENDA_IsStarted(Channel));
                break;
            case Stop:
                EXPECT_EQ(QUENDA_StopComm(Channel), wasStarted ? 1 : 0);
                EXPECT_FALSE(QUENDA_IsStarted(Channel));
                break;
            case Open:
                EXPECT_TRUE(QUENDA_OpenComm(Channel));
                EXPECT_FALSE(QUENDA_IsStarted(Channel));
                break;
            case Close:
                QUENDA_CloseComm(Channel);
                EXPECT_FALSE(QUENDA_IsStarted(Channel));
                break;
            }
        }
        ++orders;
    } while (std::next_permutation(ops.begin(), ops.end()));
    EXPECT_EQ(orders, 24);
    EXPECT_TRUE(QUENDA_OpenComm(Channel));
    EXPECT_TRUE(QUENDA_StartComm(Channel));
    EXPECT_TRUE(WaitUntil([&] { return AllStates(1); }));
}

INSTANTIATE_TEST_SUITE_P(Links, TPolling, testing::ValuesIn(LinksWhere(LibmodbusLink)), LinkName);

} // namespace poll_api_test

// QUENDA_OPTION_IN_FLIGHT against pymodbus's Modbus TCP slave, through the exports with the
// channel's worker running: eight blocks of four areas, read one at a time or several in
// flight, every item with its own value; the write pass beside them still reaches the slave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "fixtures/pymodbus_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace pipelined_api_test {

namespace {
constexpr int16_t Channel = 12;
constexpr int SlaveId = 17;

struct TRun {
    int16_t Area;
    int16_t First;
    int16_t Last;
};
// Gaps between the runs of holding registers split them into blocks of their own.
constexpr TRun Runs[] = {
    {QUENDA_AREA_HOLDING_REGISTERS, 1, 20},
    {QUENDA_AREA_HOLDING_REGISTERS, 22, 40},
    {QUENDA_AREA_HOLDING_REGISTERS, 42, 60},
    {QUENDA_AREA_HOLDING_REGISTERS, 62, 80},
    {QUENDA_AREA_HOLDING_REGISTERS, 82, 99},
    {QUENDA_AREA_INPUT_REGISTERS, 1, 10},
    {QUENDA_AREA_COILS, 1, 30},
    {QUENDA_AREA_DISCRETE_INPUTS, 1, 20},
};

// The slave's memory (tests/fixtures/pymodbus_slave.h).
int32_t Expected(int16_t area, int16_t a) {
    switch (area) {
    case QUENDA_AREA_HOLDING_REGISTERS:
        return 1000 + a;
    case QUENDA_AREA_INPUT_REGISTERS:
        return 2000 + a;
    case QUENDA_AREA_COILS:
        return a % 3 == 0 ? 1 : 0;
    default:
        return a % 2 == 0 ? 1 : 0;
    }
}

int32_t ItemValue(int16_t index, int16_t area) {
    if (area == QUENDA_AREA_HOLDING_REGISTERS || area == QUENDA_AREA_INPUT_REGISTERS) {
        uint16_t value = 0;
        return QUENDA_GetDecimalValue(Channel, index, &value) ? value : -1;
    }
    uint8_t bit = 0;
    return QUENDA_GetBooleanValue(Channel, index, &bit) ? bit : -1;
}

// The frames sent before the first chunk came back: the first window's reads in flight.
struct TInFlightTrace {
    std::atomic<int> Sent{0};
    std::atomic<int> BeforeAnswer{-1};
    static void QUENDA_CALLBACK Seen(void* context, int32_t direction, const uint8_t*, int32_t,
                                     int64_t) {
        auto* t = static_cast<TInFlightTrace*>(context);
        if (direction == QUENDA_TRACE_SENT) t->Sent.fetch_add(1);
        if (direction == QUENDA_TRACE_RECEIVED && t->BeforeAnswer.load() < 0)
            t->BeforeAnswer.store(t->Sent.load());
    }
};

constexpr int Blocks = static_cast<int>(sizeof Runs / sizeof Runs[0]);

class TPipelinedPolling : public testing::Test {
protected:
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_SetTrace(Channel, nullptr, nullptr);
        QUENDA_ClearItems(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_IN_FLIGHT, 1);
    }
    // Every item valid with the slave's value; the first mismatch otherwise.
    static std::string Mismatch() {
        int16_t index = 0;
        for (const TRun& run : Runs)
            for (int16_t a = run.First; a <= run.Last; ++a, ++index) {
                if (QUENDA_GetItemState(Channel, index) != 1)
                    return "item " + std::to_string(index) + " not valid";
                if (ItemValue(index, run.Area) != Expected(run.Area, a))
                    return "item " + std::to_string(index) + " holds " +
                           std::to_string(ItemValue(index, run.Area));
            }
        return "";
    }
};

TEST_F(TPipelinedPolling, EveryItemGetsItsOwnValueWithAnyNumberInFlight) {
    TPymodbusSlave slave("tcp", SlaveId);
    ASSERT_TRUE(slave.WaitReady(20000)) << "pymodbus slave did not start";
    ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", slave.Port(), 3000, 1, 2));
    for (int32_t inFlight : {1, 3, 8, 16}) {
        SCOPED_TRACE(inFlight);
        // Fresh items each time (a closed channel's), so no value is left from the run before.
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        for (const TRun& run : Runs)
            for (int16_t a = run.First; a <= run.Last; ++a)
                ASSERT_GE(QUENDA_AddItem(Channel, 0, SlaveId, run.Area, a, 2), 0);
        TInFlightTrace trace;
        ASSERT_TRUE(QUENDA_SetTrace(Channel, &TInFlightTrace::Seen, &trace));
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_IN_FLIGHT, inFlight), 1);
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(QUENDA_StartComm(Channel));
        std::string mismatch;
        EXPECT_TRUE(WaitUntil([&] { return (mismatch = Mismatch()).empty(); }, 5000)) << mismatch;
        EXPECT_EQ(QUENDA_ErrorCode(Channel), 0);
        EXPECT_EQ(QUENDA_ErrorCount(Channel), 0);
        QUENDA_StopComm(Channel);
        EXPECT_EQ(trace.BeforeAnswer.load(), std::min(inFlight, Blocks));
        QUENDA_SetTrace(Channel, nullptr, nullptr);
    }
    // A host's write while eight reads are in flight each cycle: the write pass sends it.
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_IN_FLIGHT, 8), 1);
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    ASSERT_TRUE(QUENDA_SetDecimalValue(Channel, 1, 4321));
    EXPECT_TRUE(WaitUntil(
        [&] {
            const std::vector<int> registers = slave.Registers();
            return registers.size() >= 2 && registers[1] == 4321;
        },
        5000));
    EXPECT_TRUE(WaitUntil(
        [&] {
            uint16_t value = 0;
            return QUENDA_GetDecimalValue(Channel, 1, &value) && value == 4321 &&
                   QUENDA_GetItemState(Channel, 1) == 1;
        },
        5000));
}
} // namespace

} // namespace pipelined_api_test

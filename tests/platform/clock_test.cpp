#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <thread>

#include "base/clock.h"

namespace clock_test {

// A host that runs for weeks: past 2^31 ms the 32-bit view saturates while the 64-bit
// count, on which every deadline is computed, keeps growing.
TEST(Clock, KeepsGrowingPast2To31Milliseconds) {
    int64_t before = NowMs64();
    AdvanceClockForTest(INT32_MAX - before - 5);
    EXPECT_LT(NowMs(), INT32_MAX);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(NowMs(), INT32_MAX);
    int64_t past = NowMs64();
    EXPECT_GT(past, int64_t(INT32_MAX));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(NowMs64(), past);
    int64_t deadline = NowMs64() + 10;
    for (int i = 0; i < 100 && NowMs64() <= deadline; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(NowMs64(), deadline); // a deadline set there is passed
}

} // namespace clock_test

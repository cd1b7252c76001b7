#include "base/clock.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace {
using Clock = std::chrono::steady_clock;
// Set by the library's static initialisation at load. The channel table is built by a
// load-time constructor whose order against it is not fixed, so no channel reads the
// clock while it is being built.
const Clock::time_point LoadTime = Clock::now();
std::atomic<int64_t> TestOffsetMs{0};
} // namespace

int64_t NowUs() {
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - LoadTime);
    return elapsed.count() + TestOffsetMs.load(std::memory_order_relaxed) * 1000;
}

int64_t NowMs64() {
    return NowUs() / 1000;
}

int32_t NowMs() {
    int64_t now = NowMs64();
    constexpr int64_t Max = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(now < Max ? now : Max);
}

int64_t MsUntil(int64_t deadlineMs) {
    const int64_t left = deadlineMs - NowMs64();
    constexpr int64_t Max = std::numeric_limits<int32_t>::max();
    return left < 0 ? 0 : (left < Max ? left : Max);
}

void AdvanceClockForTest(int64_t offsetMs) {
    TestOffsetMs.fetch_add(offsetMs, std::memory_order_relaxed);
}

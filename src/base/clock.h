#pragma once
#include <cstdint>

// Monotonic milliseconds since the library was loaded. Every deadline and the cycle
// time are computed on the 64-bit count, so no wait ever stops ending however long a
// host runs; the 32-bit view saturates at 2^31 - 1 instead of turning negative.
int64_t NowMs64();
int32_t NowMs();
// Monotonic microseconds since load, for frame trace time stamps.
int64_t NowUs();

// Milliseconds left until a deadline on NowMs64, 0 once passed, at most 2^31 - 1.
int64_t MsUntil(int64_t deadlineMs);

// Moves the clock forward by offsetMs; lets tests run it near 2^31 ms.
void AdvanceClockForTest(int64_t offsetMs);

#pragma once
#include <atomic>
#include <cstdint>

// QUENDA_GetSlaveState's numbers.
enum TSlaveState : int32_t {
    SlaveNotPolled = 0,
    SlaveAnswered = 1,
    SlaveSilent = 2,
    SlaveSkipped = 3,
};

constexpr int32_t SlaveIds = 256; // 0..255: unit ids with wide addresses

// What the poll passes know of each slave id since the start. State is read by host
// threads; the rest is the worker's own.
struct tagSlaveStates {
    std::atomic<int32_t> State[SlaveIds];
    // The last cycle a silent slave is left out of; it is asked again after it.
    uint64_t SkipUntil[SlaveIds];
    bool Skipping[SlaveIds];
    uint64_t Cycle = 0; // the cycle running now, counted from the start

    tagSlaveStates() { Reset(); }
    void Reset() {
        for (int32_t s = 0; s < SlaveIds; ++s) {
            State[s].store(SlaveNotPolled, std::memory_order_relaxed);
            SkipUntil[s] = 0;
            Skipping[s] = false;
        }
        Cycle = 0;
    }
};

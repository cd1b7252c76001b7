#pragma once
#include <chrono>
#include <deque>

#include "base/byte_string.h"

// Answers waiting for their time (--delay): kept in order, each sent once it is due.
class TSimOutbox {
public:
    using TClock = std::chrono::steady_clock;
    void Add(const ByteString& frame, int delayMs);
    // Everything due by now, in the order added.
    ByteString TakeDue();
    // How long a wait may last before the next answer is due (limit when none waits).
    int MsUntilNext(int limit) const;
    bool Empty() const { return FWaiting.empty(); }

private:
    struct tagWaiting {
        TClock::time_point Due;
        ByteString Frame;
    };
    std::deque<tagWaiting> FWaiting;
};

#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// Bytes on their way from one descriptor to another, each held back until its time: a
// fixed delay after it arrived (a link with latency) and, on a paced line, the time its
// character takes on the wire after the one before it (a serial line at its baud rate).
// Bytes leave in the order they came.
class TTimedPipe {
public:
    TTimedPipe(int64_t delayNs, int64_t characterNs)
        : FDelayNs(delayNs), FCharacterNs(characterNs) {}

    void Push(const char* bytes, size_t count, int64_t nowNs);
    // Writes to the non-blocking fd every byte whose time has come; false when fd failed.
    bool Flush(int fd, int64_t nowNs);
    // When the next byte is due: INT64_MAX when none waits, the past while fd is full.
    int64_t NextDueNs() const;
    // The last Flush found fd full with due bytes left.
    bool Blocked() const { return FBlocked; }

private:
    struct tagByte {
        int64_t DueNs;
        char Value;
    };

    int64_t FDelayNs;
    int64_t FCharacterNs;
    int64_t FWireFreeNs = 0; // when the last character queued is through
    bool FBlocked = false;
    std::deque<tagByte> FBytes;
    std::string FOut;
};

#pragma once
#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"

// What one TakeChunk brought.
enum class TTake {
    Nothing, // the deadline passed (or a wait ended) with nothing to read
    Bytes,   // chunk holds new bytes
    Failed,  // the line failed or closed: no answer can come any more
};

// One open line as the frame exchange needs it. The exchange is written once over this
// interface; the serial port and the TCP socket each implement it, and the channel picks
// the one its transport selects at every exchange.
class TLine {
public:
    virtual ~TLine() = default;

    // Hands the whole frame to the line; false when not all of it went.
    virtual bool Send(const ByteString& frame) = 0;
    // Throws away whatever input is waiting now, without blocking.
    virtual void Discard() = 0;
    // Waits until bytes arrive or deadlineMs (on the clock's NowMs64) passes, and appends
    // at most room bytes to chunk. Never spins: a line with nothing to say costs no CPU.
    virtual TTake TakeChunk(int64_t deadlineMs, size_t room, ByteString& chunk) = 0;
    // True while the line can still bring an answer; cheap enough for every pass.
    virtual bool Up() const = 0;
    // The time this many characters take on the wire: how much longer than its time-out
    // a call may last while bytes keep arriving (each chunk renews the deadline, up to
    // the time-out plus this). 0 for a line whose deadline is never renewed.
    virtual int64_t ExtraWaitMs(size_t characters) const = 0;
    // While several answers are awaited at once, each is acknowledged as it arrives: a slave
    // that holds small writes back until its last one is acknowledged (Nagle's algorithm)
    // would otherwise wait out the delayed acknowledgement before every further answer.
    // A line without acknowledgements ignores it.
    virtual void AcknowledgeEachAnswer(bool) {}
};

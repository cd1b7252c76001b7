#pragma once
#include <atomic>
#include <cstdint>

#include "base/line.h"

class TCommPort;

// The exchange's line over a channel's serial port.
class TSerialLine final : public TLine {
public:
    explicit TSerialLine(TCommPort& port) : FPort(port) {}

    bool Send(const ByteString& frame) override;
    void Discard() override;
    // Takes all the port holds, whatever room is left: a driver's chunk is bounded.
    TTake TakeChunk(int64_t deadlineMs, size_t room, ByteString& chunk) override;
    bool Up() const override;
    int64_t ExtraWaitMs(size_t characters) const override;

    // The device failed or hung up under a transfer since the last Mend: the port is
    // open but no answer can come (as when a USB adapter is pulled).
    bool Broken() const { return FBroken.load(std::memory_order_relaxed); }
    void Mend() { FBroken.store(false, std::memory_order_relaxed); }

private:
    void Check(bool succeeded);
    // The time one character takes at the port's rate and framing, in microseconds.
    int64_t CharacterUs() const;

    TCommPort& FPort;
    std::atomic<bool> FBroken{false};
    // When a take last found the input empty (it took less than the port's read buffer
    // holds), on NowUs; INT64_MIN when the last take did not.
    std::atomic<int64_t> FEmptiedUs{INT64_MIN};
};

#pragma once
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

private:
    TCommPort& FPort;
};

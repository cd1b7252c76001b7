#pragma once
#include "base/line.h"

class TClientSocket;

// The exchange's line over a channel's TCP socket.
class TTcpLine final : public TLine {
public:
    explicit TTcpLine(TClientSocket& socket) : FSocket(socket) {}

    bool Send(const ByteString& frame) override;
    void Discard() override;
    TTake TakeChunk(int64_t deadlineMs, size_t room, ByteString& chunk) override;
    // A loss is found, and reported, by the socket's own wait and receive, so no probe of
    // the kernel is needed here.
    bool Up() const override;
    // The deadline is never renewed: a slave that trickles bytes gets no longer.
    int64_t ExtraWaitMs(size_t) const override { return 0; }
    void AcknowledgeEachAnswer(bool on) override;

private:
    TClientSocket& FSocket;
};

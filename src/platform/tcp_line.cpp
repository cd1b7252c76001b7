#include "platform/tcp_line.h"

#include "base/clock.h"
#include "platform/client_socket.h"

bool TTcpLine::Send(const ByteString& frame) {
    return FSocket.Send(frame) == static_cast<int32_t>(frame.size());
}

void TTcpLine::Discard() {
    FSocket.Drain();
}

// Waits on the socket itself: a waiting channel costs no processor time, and a chunk costs
// one call where the platform allows it.
TTake TTcpLine::TakeChunk(int64_t deadlineMs, size_t room, ByteString& chunk) {
    const int32_t taken = FSocket.ReceiveWithin(chunk, static_cast<int32_t>(room),
                                                static_cast<int32_t>(MsUntil(deadlineMs)));
    if (taken > 0) return TTake::Bytes;
    return taken == 0 ? TTake::Nothing : TTake::Failed;
}

bool TTcpLine::Up() const {
    return FSocket.Up();
}

void TTcpLine::AcknowledgeEachAnswer(bool on) {
    FSocket.AcknowledgeEachAnswer(on);
}

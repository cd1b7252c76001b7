#include "platform/tcp_line.h"

#include "base/clock.h"
#include "platform/client_socket.h"

bool TTcpLine::Send(const ByteString& frame) {
    return FSocket.Send(frame) == static_cast<int32_t>(frame.size());
}

void TTcpLine::Discard() {
    FSocket.Drain();
}

// Waits on the socket itself: a waiting channel costs no processor time.
TTake TTcpLine::TakeChunk(int64_t deadlineMs, size_t room, ByteString& chunk) {
    // Wait returns at once when bytes are already there: one poll and one receive a chunk.
    if (!FSocket.Wait(static_cast<int32_t>(MsUntil(deadlineMs)))) return TTake::Nothing;
    const int32_t taken = FSocket.Receive(chunk, static_cast<int32_t>(room));
    if (taken > 0) return TTake::Bytes;
    // Woken with nothing to read: the peer closed or the socket was closed elsewhere.
    return TTake::Failed;
}

bool TTcpLine::Up() const {
    return FSocket.Up();
}

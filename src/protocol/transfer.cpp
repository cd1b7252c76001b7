#include <algorithm>
#include <chrono>
#include <thread>

#include "channel/modbus_master.h"
#include "platform/client_socket.h"
#include "base/clock.h"
#include "protocol/frame_recognizer.h"
#include "serial/comm_port.h"

namespace {
// Bounds of one ReceiveFrame call, so that bytes that keep arriving without ever forming
// a frame cannot keep it alive or growing for ever. The longest legal answer is ASCII
// text of 521 characters (":", 259 bytes as hexadecimal, CR LF); a call keeps at most
// twice that. On a serial line, where every chunk renews the deadline, the whole call
// lasts at most the time-out plus the wire time of those 1042 characters at 12 bits each
// (start, 8 data, parity, 2 stop): about 114 s at 110 baud, 1.3 s at 9600 baud. On TCP
// the deadline is never renewed, so the time-out alone bounds it.
constexpr size_t MaxCollected = 2 * 521;
constexpr int64_t WorstBitsPerCharacter = 12;
constexpr int64_t SlowestBaudRate = 50;
// A serial wait that reports no event sleeps in slices this long, so that a close from
// another thread still ends the call soon.
constexpr int64_t IdleSliceMs = 20;

int64_t WireAllowanceMs(uint32_t baudRate) {
    const int64_t baud = std::max<int64_t>(baudRate, SlowestBaudRate);
    return (static_cast<int64_t>(MaxCollected) * WorstBitsPerCharacter * 1000 + baud - 1) / baud;
}

int64_t MsUntil(int64_t deadline) {
    return std::clamp<int64_t>(deadline - NowMs64(), 0, INT32_MAX);
}

enum class TTake { Nothing, Bytes, Failed };

// Sleeps until just past the deadline, or until the port is closed.
void IdleUntil(const TCommPort& port, int64_t deadline) {
    while (port.IsOpen() && NowMs64() <= deadline)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<int64_t>(MsUntil(deadline) + 1, IdleSliceMs)));
}

// Waits for a received character and takes all the port holds.
TTake TakeSerial(TCommPort& port, int64_t deadline, ByteString& chunk) {
    uint32_t events = 0;
    const bool waited = port.WaitEvents(events, static_cast<uint32_t>(MsUntil(deadline)));
    if (waited && (events & EvRxChar) != 0)
        return port.Read(chunk, 0) ? TTake::Bytes : TTake::Failed;
    // A wait that ends with no event at all (an event mask without the received-character
    // bit ends at once) would otherwise be repeated at full speed until the deadline.
    if (!waited) IdleUntil(port, deadline);
    return TTake::Nothing;
}

// Waits on the socket itself: a waiting channel costs no processor time.
TTake TakeSocket(TClientSocket& socket, int64_t deadline, size_t room, ByteString& chunk) {
    // Wait returns at once when bytes are already there: one poll and one receive a chunk.
    if (!socket.Wait(static_cast<int32_t>(MsUntil(deadline)))) return TTake::Nothing;
    const int32_t taken = socket.Receive(chunk, static_cast<int32_t>(room));
    if (taken > 0) return TTake::Bytes;
    // Woken with nothing to read: the peer closed or the socket was closed elsewhere.
    return TTake::Failed;
}
} // namespace

bool TModbusMaster::SendFrame(const ByteString& frame) {
    Trace(0, frame);
    if (Transport() == 1) return FCommPort->WriteBufferSize(frame);
    return FSocket->Send(frame) == static_cast<int32_t>(frame.size());
}

void TModbusMaster::DiscardInput() {
    if (Transport() != 1) {
        FSocket->Drain();
        return;
    }
    // Read never blocks; a few rounds cover more than one read buffer's worth.
    ByteString junk;
    for (int round = 0; round < 8 && FCommPort->IsOpen(); ++round) {
        if (!FCommPort->Read(junk, 0) || junk.empty()) break;
    }
}

bool TModbusMaster::ReceiveFrame(int mode, int slave, int timeout, ByteString& answer) {
    answer.clear();
    const bool serial = Transport() == 1;
    const int64_t wait = std::max(timeout, 0);
    const int64_t start = NowMs64();
    const int64_t limit = start + wait + (serial ? WireAllowanceMs(FCommPort->BaudRate()) : 0);
    int64_t deadline = start + wait;
    TFrameRecognizer recognizer(ReceiveFraming(Transport(), mode), slave, FTransactionId);
    // Only the line the transport selects can bring the answer. A TCP loss is found, and
    // reported, by the socket's own wait and receive, so no probe is needed per pass.
    while (serial ? FCommPort->IsOpen() : FSocket->Linked()) {
        ByteString chunk;
        const TTake take =
            serial ? TakeSerial(*FCommPort, deadline, chunk)
                   : TakeSocket(*FSocket, deadline, MaxCollected - recognizer.Collected(), chunk);
        if (take == TTake::Failed) break;
        if (take == TTake::Bytes) {
            Trace(1, chunk);
            if (serial) deadline = std::min(NowMs64() + wait, limit);
            if (recognizer.Add(chunk)) break;
        }
        if (NowMs64() > deadline || recognizer.Collected() >= MaxCollected) break;
    }
    if (!recognizer.Complete()) return false;
    answer = recognizer.Answer();
    return true;
}

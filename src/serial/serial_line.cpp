#include "serial/serial_line.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "serial/comm_port.h"

namespace {
// Worst case per character: start, 8 data, parity and 2 stop bits; below this rate the
// allowance is taken at this rate.
constexpr int64_t WorstBitsPerCharacter = 12;
constexpr int64_t SlowestBaudRate = 50;
// A wait that reports no event sleeps in slices this long, so that a close from another
// thread still ends the call soon.
constexpr int64_t IdleSliceMs = 20;

// Sleeps until just past the deadline, or until the port is closed.
void IdleUntil(const TCommPort& port, int64_t deadline) {
    while (port.IsOpen() && NowMs64() <= deadline)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::min<int64_t>(MsUntil(deadline) + 1, IdleSliceMs)));
}
} // namespace

// A failure with an error recorded while the port stays open is the device's.
void TSerialLine::Check(bool succeeded) {
    if (!succeeded && FPort.IsOpen() && FPort.LastError() != 0) FBroken.store(true);
}

bool TSerialLine::Send(const ByteString& frame) {
    const bool sent = FPort.WriteBufferSize(frame);
    Check(sent);
    return sent;
}

// A take that found the input empty less than one character time ago leaves nothing a drain
// could find: no whole character has come since, so the read is left out (an exchange right
// after a clean answer costs a write, a wait and a read). Later, or after a take that may
// have left bytes, the input is read until empty.
void TSerialLine::Discard() {
    const int64_t emptied = FEmptiedUs.exchange(INT64_MIN);
    if (emptied != INT64_MIN && NowUs() - emptied < CharacterUs()) return;
    // Read never blocks; a few rounds cover more than one read buffer's worth.
    ByteString junk;
    for (int round = 0; round < 8 && FPort.IsOpen(); ++round) {
        if (!FPort.Read(junk, 0) || junk.empty()) break;
    }
}

TTake TSerialLine::TakeChunk(int64_t deadlineMs, size_t, ByteString& chunk) {
    uint32_t events = 0;
    const bool waited = FPort.WaitEvents(events, static_cast<uint32_t>(MsUntil(deadlineMs)));
    Check(waited);
    if (waited && (events & EvRxChar) != 0) {
        const bool read = FPort.Read(chunk, 0);
        Check(read);
        FEmptiedUs.store(read && chunk.size() < FPort.InQueueSize() ? NowUs() : INT64_MIN);
        return read ? TTake::Bytes : TTake::Failed;
    }
    // A wait that ends with no event at all (an event mask without the received-character
    // bit ends at once) would otherwise be repeated at full speed until the deadline.
    if (!waited) IdleUntil(FPort, deadlineMs);
    return TTake::Nothing;
}

bool TSerialLine::Up() const {
    return FPort.IsOpen();
}

int64_t TSerialLine::CharacterUs() const {
    const int64_t bits =
        1 + FPort.DataBits() + (FPort.Parity() != 0 ? 1 : 0) + (FPort.StopBits() == 0 ? 1 : 2);
    return bits * 1000000 / std::max<int64_t>(FPort.BaudRate(), 1);
}

int64_t TSerialLine::ExtraWaitMs(size_t characters) const {
    const int64_t baud = std::max<int64_t>(FPort.BaudRate(), SlowestBaudRate);
    return (static_cast<int64_t>(characters) * WorstBitsPerCharacter * 1000 + baud - 1) / baud;
}

#include <chrono>

#include "base/clock.h"
#include "channel/modbus_master.h"
#include "platform/client_socket.h"
#include "platform/rw_lock.h"
#include "polling/items.h"
#include "serial/comm_port.h"
#include "serial/serial_line.h"

// Reconnection (OptReconnect): a started channel whose line is lost keeps its worker,
// which opens the line again every so many ms. Everything here runs on the worker, but
// for the flag a socket error raises on whatever thread found it.

bool TModbusMaster::Reconnecting() const {
    return Option(OptReconnect) > 0 && IsStarted();
}

// A line that was up and is not any more: an error was reported, the peer closed, the
// serial device failed or hung up, or a TCP slave stopped answering.
bool TModbusMaster::LineLostNow() {
    if (FLineLost) return true;
    const bool serial = Transport() == 1;
    bool up = serial ? FCommPort->IsOpen() : FSocket->Active();
    if (serial && FSerialLine->Broken()) up = false;
    if (up) FLineWasUp = true;
    const int32_t after = Option(OptReconnectAfter);
    const bool silent = !serial && after > 0 && FSilentBlocks >= after;
    return FSocketLost.exchange(false) || silent || (FLineWasUp && !up && !FConnecting);
}

// From the loss until a block refreshes them: cyclic items read as failed, refresh items
// are read again, pending writes stay pending.
void TModbusMaster::MarkLost() {
    FLineLost = true;
    FLineWasUp = false;
    FSilentBlocks = 0;
    FOnLine.store(false, std::memory_order_relaxed);
    if (Transport() == 1) {
        FCommPort->Close();
    } else {
        FConnecting = false;
        FSocket->Close();
    }
    FNextAttemptMs = NowMs64() + Option(OptReconnect);
    TWriteGuard exclusive(*FLock);
    for (int32_t i = 0; i < FPageItemCount && FPageItems != nullptr; ++i) {
        tagMBusItem* item = ItemAt(FPageItems[i]);
        if (item == nullptr) continue;
        const int32_t state = item->State.load(std::memory_order_relaxed);
        if (state == StateWritePending) continue;
        if (item->Access == AccessCyclic) item->State.store(StateFailed, std::memory_order_relaxed);
        if (item->Access == AccessRefresh)
            item->State.store(StateUnread, std::memory_order_relaxed);
    }
}

// One attempt when it is due. A serial failure is recorded here (the port's error
// number); a TCP attempt reports its failure through SocketError.
void TModbusMaster::ReopenWhenDue() {
    if (NowMs64() < FNextAttemptMs) return;
    FNextAttemptMs = NowMs64() + Option(OptReconnect);
    if (Transport() == 1) {
        FSerialLine->Mend();
        if (OpenPort()) {
            FLineLost = false;
            return;
        }
        FErrorCode.store(static_cast<int32_t>(FCommPort->LastError()), std::memory_order_relaxed);
        FErrorCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (FConnecting) return; // the attempt under way ends with a connection or an error
    FConnecting = true;
    FSocket->SetHost(FHost);
    FSocket->SetPort(FPort);
    FSocket->Open();
}

// Called by the worker before each cycle's passes; false while the line is being
// reopened, so that the cycle sends nothing.
bool TModbusMaster::KeepLineUp() {
    if (Option(OptReconnect) == 0) return true;
    if (!FLineLost && LineLostNow()) MarkLost();
    if (!FLineLost) return true;
    // While lost, a socket error is only a failed attempt (recorded by SocketError).
    FSocketLost.store(false);
    if (Transport() != 1 && FSocket->Active()) {
        FConnecting = false;
        FLineLost = false;
        return true;
    }
    ReopenWhenDue();
    return !FLineLost;
}

// The socket's connection came up: an attempt of the worker's has succeeded.
void TModbusMaster::LineCameUp() {
    FConnecting = false;
    Wake();
}

bool TModbusMaster::LineForRequest() {
    if (IsOpened()) return true;
    if (Option(OptReconnect) == 0 || !FHostOpened.load()) return false;
    if (Transport() == 1) {
        FSerialLine->Mend();
        return OpenPort();
    }
    uint64_t wakes = 0;
    {
        std::lock_guard<std::mutex> lock(FWakeMutex);
        wakes = FWakes;
    }
    const int32_t errors = FErrorCount.load(std::memory_order_relaxed);
    const int64_t deadline = NowMs64() + Timeout();
    FSocket->SetHost(FHost);
    FSocket->SetPort(FPort);
    FSocket->Open();
    // The connection (LineCameUp) and a failure (SocketError's stop request) both wake.
    while (!FSocket->Active() && FErrorCount.load(std::memory_order_relaxed) == errors) {
        const int64_t left = MsUntil(deadline);
        if (left <= 0) break;
        std::unique_lock<std::mutex> lock(FWakeMutex);
        FWakeSignal.wait_for(lock, std::chrono::milliseconds(left),
                             [&] { return FWakes != wakes; });
        wakes = FWakes;
    }
    if (FSocket->Active()) return true;
    FSocket->Close(); // a late connection must not open what the request reports as closed
    return false;
}

#include "channel/modbus_master.h"
#include "platform/client_socket.h"
#include "serial/comm_port.h"

bool TModbusMaster::OpenComm() {
    CloseComm();
    // The status is cleared before the attempt starts: a refused connection can be
    // reported within microseconds, and its error must not be wiped afterwards.
    FOnLine.store(false, std::memory_order_relaxed);
    FPreparedPage.store(-1, std::memory_order_relaxed);
    FErrorCode.store(0, std::memory_order_relaxed);
    FErrorCount.store(0, std::memory_order_relaxed);
    FLastException.store(0, std::memory_order_relaxed);
    FHostOpened.store(true);
    if (Transport() == 1) return OpenPort();
    FSerialMode.store(2, std::memory_order_relaxed);
    FSocket->SetHost(FHost);
    FSocket->SetPort(FPort);
    FSocket->Open();
    return true;
}

// The serial port, in RS-485 mode with OptRs485. A device that refuses the mode leaves its
// error number as the channel's error code: without it the host could not tell why.
bool TModbusMaster::OpenPort() {
    const bool rs485 = Option(OptRs485) != 0;
    FCommPort->SetRs485(rs485);
    if (FCommPort->Open()) return true;
    if (rs485)
        FErrorCode.store(static_cast<int32_t>(FCommPort->LastError()), std::memory_order_relaxed);
    return false;
}

void TModbusMaster::CloseLine() {
    if (Transport() == 1) FCommPort->Close();
    // Always, not only for TCP: a connection attempt still under way is not "connected",
    // so the transport may have been switched to serial meanwhile, and the attempt must
    // not turn the closed channel into a connected one afterwards.
    FSocket->Close();
}

bool TModbusMaster::CloseComm() {
    FHostOpened.store(false);
    if (Option(OptCloseAbandons)) {
        // A worker waiting out a slave's time-outs ends as soon as its line is closed: the
        // block in progress is abandoned (its items keep their state) rather than holding
        // the close for time-out x attempts. The stop is asked first, so the worker does not
        // take the closed line for a lost one and open it again.
        ClaimWorker();
        RequestStop();
        CloseLine();
    }
    StopComm();  // also releases a worker that a socket error ended
    CloseLine(); // after the worker: also a reopening it had begun before it saw the stop
    if (AnyLineUp()) return false;
    FOnLine.store(false, std::memory_order_relaxed);
    FPreparedPage.store(-1, std::memory_order_relaxed);
    return true;
}

bool TModbusMaster::IsOpened() const {
    return Transport() == 1 ? FCommPort->IsOpen() : FSocket->Active();
}

void TModbusMaster::CloseAfterError() {
    CloseLine();
    if (AnyLineUp()) return;
    FOnLine.store(false, std::memory_order_relaxed);
    FPreparedPage.store(-1, std::memory_order_relaxed);
}

// Runs on the socket's own thread or on the thread whose send or receive failed (maybe
// the worker), so it asks the worker to stop but never waits for it: the worker ends
// after the block in progress, and whoever next starts, stops, opens or closes the
// channel releases its thread.
void TModbusMaster::SocketError(int& errorCode) {
    CloseAfterError();
    FErrorCode.store(errorCode, std::memory_order_relaxed);
    FErrorCount.fetch_add(1, std::memory_order_relaxed);
    if (Reconnecting()) {
        // The worker opens the line again (channel/reconnect.cpp) instead of ending.
        FConnecting.store(false);
        FSocketLost.store(true);
        Wake();
    } else {
        RequestStop();
    }
    errorCode = 0;
}

#include <algorithm>

#include "base/clock.h"
#include "channel/modbus_master.h"
#include "platform/thread_manager.h"

bool TModbusMaster::StartComm() {
    if (IsStarted()) return false;
    FErrorCount.store(0, std::memory_order_relaxed);
    FLastException.store(0, std::memory_order_relaxed);
    FPreparedPage.store(-1, std::memory_order_relaxed);
    auto* thread = new TThreadManager(true, true, [this] { PollCycle(); });
    FThread.store(thread);
    // The pause after each cycle is the channel's own (PauseAfterCycle), so that it can
    // end early.
    thread->Resume();
    return true;
}

bool TModbusMaster::StopComm() {
    TThreadManager* thread = FThread.load();
    if (thread == nullptr) return false;
    // FThread stays set until the worker has ended: the worker looks at its stop request
    // through it.
    thread->Terminate();
    Wake();
    delete thread;
    FThread.store(nullptr);
    return true;
}

bool TModbusMaster::StopRequested() const {
    TThreadManager* thread = FThread.load(std::memory_order_relaxed);
    return thread != nullptr && thread->Terminated();
}

void TModbusMaster::RequestStop() {
    if (TThreadManager* thread = FThread.load()) thread->Terminate();
    Wake();
}

void TModbusMaster::PollCycle() {
    uint64_t wakes = 0;
    {
        std::lock_guard<std::mutex> lock(FWakeMutex);
        wakes = FWakes;
    }
    FCycleRequests = 0;
    int64_t t0 = NowMs64();
    if (StopRequested()) {
        FOnLine.store(false, std::memory_order_relaxed);
    } else {
        BuildPageIndex();
        PollReads(0, FPageItemCount - 1, true);
        PollWrites(0, FPageItemCount - 1, true);
    }
    int64_t elapsed = std::min<int64_t>(NowMs64() - t0, INT32_MAX);
    FElapsed.store(static_cast<int32_t>(elapsed), std::memory_order_relaxed);
    if (!StopRequested()) PauseAfterCycle(FCycleRequests > 0, wakes);
}

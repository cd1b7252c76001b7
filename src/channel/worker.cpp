#include <algorithm>

#include "base/clock.h"
#include "channel/direct_queue.h"
#include "channel/modbus_master.h"
#include "platform/thread_manager.h"
#include "polling/slave_states.h"

bool TModbusMaster::StartComm() {
    if (IsStarted()) return false;
    StopComm(); // releases a worker that a socket error ended
    FErrorCount.store(0, std::memory_order_relaxed);
    FLastException.store(0, std::memory_order_relaxed);
    FPreparedPage.store(-1, std::memory_order_relaxed);
    FLineLost = FLineWasUp = false;
    FSilentBlocks = 0;
    FConnecting.store(false);
    FSocketLost.store(false);
    FSlaves->Reset();
    FHanded->Open();
    auto* thread = new TThreadManager(true, true, [this] { PollCycle(); });
    {
        std::lock_guard<std::mutex> lock(FThreadLock);
        FThread.store(thread);
    }
    // The pause after each cycle is the channel's own (PauseAfterCycle), so that it can
    // end early.
    thread->Resume();
    return true;
}

// False, as for a channel never started, when the worker had already ended by itself;
// its thread is released all the same.
bool TModbusMaster::StopComm() {
    TThreadManager* thread = FThread.load();
    if (thread == nullptr) return false;
    const bool running = !thread->Finished();
    // FThread stays set until the worker has ended: the worker looks at its stop request
    // through it. Claimed first, so that a worker this stop ends keeps its hold on the
    // module for the join below.
    thread->ClaimJoin();
    thread->Terminate();
    FHanded->Close(); // requests still waiting end now, not after the block in progress
    Wake();           // a worker in its pause
    thread->Stop();
    {
        std::lock_guard<std::mutex> lock(FThreadLock);
        FThread.store(nullptr);
    }
    delete thread;
    return running;
}

bool TModbusMaster::IsStarted() const {
    std::lock_guard<std::mutex> lock(FThreadLock);
    TThreadManager* thread = FThread.load();
    return thread != nullptr && !thread->Finished();
}

bool TModbusMaster::StopRequested() const {
    TThreadManager* thread = FThread.load(std::memory_order_relaxed);
    return thread != nullptr && thread->Terminated();
}

// Any thread, the worker itself included: only asks, never waits.
void TModbusMaster::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(FThreadLock);
        if (TThreadManager* thread = FThread.load()) thread->Terminate();
    }
    FHanded->Close();
    Wake();
}

void TModbusMaster::ClaimWorker() {
    std::lock_guard<std::mutex> lock(FThreadLock);
    if (TThreadManager* thread = FThread.load()) thread->ClaimJoin();
}

void TModbusMaster::PollCycle() {
    uint64_t wakes = 0;
    {
        std::lock_guard<std::mutex> lock(FWakeMutex);
        wakes = FWakes;
    }
    FCycleRequests = 0;
    ++FSlaves->Cycle;
    int64_t t0 = NowMs64();
    RunHandedRequests();
    if (StopRequested()) {
        FOnLine.store(false, std::memory_order_relaxed);
    } else {
        BuildPageIndex();
        if (KeepLineUp()) {
            PollReads(0, FPageItemCount - 1, true);
            PollWrites(0, FPageItemCount - 1, true);
        }
    }
    int64_t elapsed = std::min<int64_t>(NowMs64() - t0, INT32_MAX);
    FElapsed.store(static_cast<int32_t>(elapsed), std::memory_order_relaxed);
    if (!StopRequested()) PauseAfterCycle(FCycleRequests > 0, wakes);
    if (StopRequested()) FHanded->Close(); // nothing runs them any more
}

int32_t TModbusMaster::HandToWorker(const std::function<int32_t()>& request, int32_t stopped) {
    return FHanded->Hand(request, stopped, [this] { SignalWorker(); });
}

void TModbusMaster::RunHandedRequests() {
    FHanded->RunWaiting();
}

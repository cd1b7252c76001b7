#include <algorithm>
#include <chrono>

#include "base/clock.h"
#include "channel/direct_queue.h"
#include "channel/modbus_master.h"

void TModbusMaster::Wake() {
    {
        std::lock_guard<std::mutex> lock(FWakeMutex);
        ++FWakes;
    }
    FWakeSignal.notify_all();
}

// Wakes the worker's pause for a handed direct request, without ending the pause.
void TModbusMaster::SignalWorker() {
    { std::lock_guard<std::mutex> lock(FWakeMutex); } // a pause between its check and its wait
    FWakeSignal.notify_all();
}

// The pause after a cycle: the busy or the idle one, by whether the cycle sent a request.
// It ends early once woken after the cycle began (wakes is the count taken then), so a
// page switch or a connection made during the cycle is not slept through; an idle pause
// of 0 lasts until then. A busy pause of 0 is none. Direct requests handed to the worker
// meanwhile are carried out within it.
void TModbusMaster::PauseAfterCycle(bool busy, uint64_t wakes) {
    int64_t ms = Option(busy ? OptBusyPause : OptIdlePause);
    if (busy && ms == 0) return;
    // Waiting to reconnect: no longer than until the next attempt is due.
    if (FLineLost) {
        const int64_t due = std::max<int64_t>(MsUntil(FNextAttemptMs), 1);
        ms = ms == 0 ? due : std::min(ms, due);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> lock(FWakeMutex);
    auto woken = [&] {
        return FWakes != wakes || StopRequested() ||
               FActivePage.load(std::memory_order_relaxed) !=
                   FPreparedPage.load(std::memory_order_relaxed);
    };
    auto due = [&] { return woken() || FHanded->Waiting(); };
    for (;;) { // each round runs a request or ends the pause
        if (ms == 0)
            FWakeSignal.wait(lock, due);
        else if (!FWakeSignal.wait_until(lock, deadline, due))
            return;
        if (woken()) return;
        lock.unlock();
        RunHandedRequests();
        lock.lock();
    }
}

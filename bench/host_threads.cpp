#include "host_threads.h"

#include "measure.h"

THostThreads::THostThreads(TMasterKind kind, const std::vector<tagBenchLine>& lines, bool open,
                           int quantity, bool waitWhenFailed)
    : FWaitWhenFailed(waitWhenFailed) {
    for (const tagBenchLine& line : lines) {
        FMasters.push_back(MakeMaster(kind, line, 0));
        if (!open || FMasters.back()->Open()) ++FOpened;
    }
    for (auto& master : FMasters)
        FThreads.emplace_back([this, &master, quantity] { Loop(*master, quantity); });
}

THostThreads::~THostThreads() {
    Stop();
}

void THostThreads::Stop() {
    {
        std::lock_guard<std::mutex> lock(FStopMutex);
        FStop.store(true);
    }
    FStopSignal.notify_all();
    for (std::thread& thread : FThreads)
        if (thread.joinable()) thread.join();
}

void THostThreads::Loop(TBenchMaster& master, int quantity) {
    uint16_t values[125];
    // Bounded by the stop request and, as a safety net, by a number of requests.
    for (long i = 0; i < 100000000 && !FStop.load(std::memory_order_relaxed); ++i)
        if (!master.Read(0, quantity, values)) PauseAfterFailure();
}

void THostThreads::PauseAfterFailure() {
    if (!FWaitWhenFailed) {
        SleepUs(1000);
        return;
    }
    std::unique_lock<std::mutex> lock(FStopMutex);
    FStopSignal.wait(lock, [this] { return FStop.load(); });
}

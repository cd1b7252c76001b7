#include "host_threads.h"

#include "measure.h"

THostThreads::THostThreads(TMasterKind kind, const std::vector<tagBenchLine>& lines, bool open,
                           int quantity) {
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
    FStop.store(true);
    for (std::thread& thread : FThreads)
        if (thread.joinable()) thread.join();
}

void THostThreads::Loop(TBenchMaster& master, int quantity) {
    uint16_t values[125];
    // Bounded by the stop request and, as a safety net, by a number of requests.
    for (long i = 0; i < 100000000 && !FStop.load(std::memory_order_relaxed); ++i)
        if (!master.Read(0, quantity, values)) SleepUs(1000);
}

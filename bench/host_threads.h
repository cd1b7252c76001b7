#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench_master.h"

// Host threads standing in for the library's channels when libmodbus or the floor is
// measured: one thread and one master per line, each reading quantity registers in a loop
// until stopped. After a failed request (a closed line, a time-out) a thread pauses 1 ms,
// as the library's worker pauses between cycles, or, with waitWhenFailed, waits until
// stopped, as the worker does with an idle pause of 0.
class THostThreads {
public:
    THostThreads(TMasterKind kind, const std::vector<tagBenchLine>& lines, bool open, int quantity,
                 bool waitWhenFailed = false);
    ~THostThreads();
    THostThreads(const THostThreads&) = delete;
    THostThreads& operator=(const THostThreads&) = delete;

    // Lines whose master opened (all when none was to be opened).
    int Opened() const { return FOpened.load(); }
    // Asks every thread to end after its request in progress and waits for them.
    void Stop();

private:
    void Loop(TBenchMaster& master, int quantity);
    void PauseAfterFailure();

    std::vector<std::unique_ptr<TBenchMaster>> FMasters;
    std::vector<std::thread> FThreads;
    std::atomic<bool> FStop{false};
    bool FWaitWhenFailed;
    std::mutex FStopMutex;
    std::condition_variable FStopSignal;
    std::atomic<int> FOpened{0};
};

#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/module_hold.h"

// A worker thread that can be created suspended, resumed, asked to stop and waited for.
// Execute runs DoStep, pauses FSleepTime ms when FSleep is set, and repeats while FLoop
// is set and no stop has been requested.
class TThreadManager {
public:
    using TStep = std::function<void()>;

    TThreadManager(bool createSuspended, bool loop, TStep onStep);
    virtual ~TThreadManager();
    TThreadManager(const TThreadManager&) = delete;
    TThreadManager& operator=(const TThreadManager&) = delete;

    void Resume();
    void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
    void WaitFor();
    // Resume, Terminate and WaitFor: what the destructor does, for an owner that must
    // know the thread has ended before it lets go of the object.
    void Stop();
    // From the owner before it asks the thread to stop: it will join the thread, so the
    // thread leaves its hold on the module to that join. A thread that ends unclaimed (it
    // stopped by itself) lets go of the module as it ends (TModuleHold).
    void ClaimJoin();
    // True once Execute has returned: the thread touches nothing of its owner any more.
    bool Finished() const { return FFinished.load(); }
    // True on the worker thread itself (a worker must never wait for its own end).
    bool IsCurrentThread() const { return std::this_thread::get_id() == FThread.get_id(); }

    void SetSleep(bool sleep, int32_t sleepTimeMs) {
        FSleep = sleep;
        FSleepTime = sleepTimeMs;
    }

protected:
    virtual void Execute();
    virtual void DoStep();

private:
    void Run();

    // Released last, once the thread has been joined, or by the thread's own end when
    // nobody claimed the join: the module stays mapped under it.
    TModuleHold FModuleHold;
    bool FLoop;
    TStep FOnStep;
    bool FSleep = false;
    int32_t FSleepTime = 0;

    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::mutex FGateMutex;
    std::condition_variable FGate;
    bool FSuspended;
    bool FJoinClaimed = false; // under FGateMutex
    std::thread FThread;
};

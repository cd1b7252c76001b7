#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// Direct requests that host threads hand to a started channel's worker
// (OptDirectWhileStarted), carried out in the order they came. A host thread waits for its
// request's code; closing the queue ends the waits of those not yet begun.
class TDirectQueue {
public:
    using TJob = std::function<int32_t()>;

    // From a host thread: the job's code once the worker has run it, or stopped when the
    // queue is closed, or closes, before the job begins. signal wakes the worker.
    int32_t Hand(const TJob& job, int32_t stopped, const std::function<void()>& signal);
    // From the worker: runs the jobs waiting now, not those that come meanwhile.
    void RunWaiting();
    bool Waiting() const { return FWaiting.load(); }
    void Open();
    void Close();

private:
    struct tagHanded {
        const TJob* Job;
        int32_t Code = 0;
        bool Done = false;
        bool Stopped = false;
    };
    std::mutex FMutex;
    std::condition_variable FDone;
    std::deque<tagHanded*> FJobs;
    bool FOpen = false;
    std::atomic<bool> FWaiting{false};
};

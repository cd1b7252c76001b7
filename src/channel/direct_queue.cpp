#include "channel/direct_queue.h"

int32_t TDirectQueue::Hand(const TJob& job, int32_t stopped, const std::function<void()>& signal) {
    tagHanded handed{&job};
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (!FOpen) return stopped;
        FJobs.push_back(&handed);
        FWaiting.store(true);
    }
    signal();
    std::unique_lock<std::mutex> lock(FMutex);
    FDone.wait(lock, [&] { return handed.Done; });
    return handed.Stopped ? stopped : handed.Code;
}

void TDirectQueue::RunWaiting() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (size_t count = FJobs.size(); count > 0 && !FJobs.empty(); --count) {
        tagHanded* handed = FJobs.front();
        FJobs.pop_front();
        FWaiting.store(!FJobs.empty());
        lock.unlock();
        int32_t code = 0;
        bool failed = false;
        try {
            code = (*handed->Job)(); // the host thread waits: its job stays valid
        } catch (...) {
            failed = true; // nothing escapes into the worker; the host hears "stopped"
        }
        lock.lock();
        handed->Code = code;
        handed->Stopped = failed;
        handed->Done = true;
        FDone.notify_all();
    }
}

void TDirectQueue::Open() {
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen = true;
}

void TDirectQueue::Close() {
    std::lock_guard<std::mutex> lock(FMutex);
    FOpen = false;
    for (tagHanded* handed : FJobs) {
        handed->Stopped = true;
        handed->Done = true;
    }
    FJobs.clear();
    FWaiting.store(false);
    FDone.notify_all();
}

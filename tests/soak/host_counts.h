#pragma once
#include <dirent.h>

#include <chrono>
#include <cstddef>
#include <thread>

// The threads and descriptors this process holds, for "nothing left behind" checks.
struct THostCounts {
    size_t Threads = 0;
    size_t Descriptors = 0;

    static size_t Entries(const char* path) {
        size_t count = 0;
        DIR* dir = opendir(path);
        if (dir == nullptr) return 0;
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
        return count;
    }
    static THostCounts Now() { return {Entries("/proc/self/task"), Entries("/proc/self/fd")}; }
    bool operator==(const THostCounts& o) const {
        return Threads == o.Threads && Descriptors == o.Descriptors;
    }

    // The counts once they equal baseline, or the last ones after a bounded wait (a joined
    // thread may leave /proc a moment later).
    static THostCounts Settled(const THostCounts& baseline) {
        THostCounts now = Now();
        for (int i = 0; i < 100 && !(now == baseline); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = Now();
        }
        return now;
    }
    // Taken after a first thread has come and gone: a sanitizer runtime may start a
    // helper thread of its own then.
    static THostCounts Baseline() {
        std::thread([] {}).join();
        return Now();
    }
};

#pragma once
// Loopback peers for the connection tests: a listener the test accepts from when it
// chooses, a port that refuses, and counts of the process's threads and descriptors.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// Polls pred every few milliseconds; false when it never held within timeoutMs.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

// The first thread a process starts makes a sanitizer start a helper thread of its own;
// start and end one once, so that the helper is there before any count is taken.
inline int ThreadCount() {
    static const bool warmed = (std::thread([] {}).join(), true);
    (void)warmed;
    return CountEntries("/proc/self/task");
}

struct TProcessResources {
    int Threads = ThreadCount();
    int Descriptors = CountEntries("/proc/self/fd");
    bool operator==(const TProcessResources& o) const {
        return Threads == o.Threads && Descriptors == o.Descriptors;
    }
};

// Waits until the process is back to what it held before (a finished attempt's thread
// ends just after its last notification).
inline bool BackTo(const TProcessResources& before) {
    return WaitUntil([&] { return TProcessResources() == before; });
}

// A TCP socket bound to 127.0.0.1 on a free port; listening when asked.
class TLoopbackPort {
public:
    explicit TLoopbackPort(bool listening, int backlog = 8) {
        FFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Bound but not listening: the port stays ours and every connect is refused.
        if (listening) listen(FFd, backlog);
        socklen_t len = sizeof addr;
        getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
    }
    ~TLoopbackPort() {
        for (int fd : FAccepted)
            close(fd);
        close(FFd);
    }
    int Port() const { return FPort; }
    // The next connection, or -1 when none came within timeoutMs; kept until destruction.
    int Accept(int timeoutMs) {
        pollfd p{FFd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return -1;
        const int fd = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) FAccepted.push_back(fd);
        return fd;
    }

    // Closes an accepted connection with a reset instead of an orderly close.
    void Reset(int fd) {
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
        FAccepted.erase(std::remove(FAccepted.begin(), FAccepted.end(), fd), FAccepted.end());
    }

private:
    int FFd = -1;
    int FPort = 0;
    std::vector<int> FAccepted;
};

// Fills a listener's accept queue with connections of the test's own, so that a further
// connect stays unanswered (the kernel drops its handshake). False when the queue never
// filled within a few tries.
class TBacklogFiller {
public:
    bool Fill(int port) {
        for (int i = 0; i < 16; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            FFds.push_back(fd);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port));
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 200) == 0) return true; // this one is left hanging
        }
        return false;
    }
    ~TBacklogFiller() {
        for (int fd : FFds)
            close(fd);
    }

private:
    std::vector<int> FFds;
};

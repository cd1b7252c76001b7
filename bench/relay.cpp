#include "relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t IdleWaitNs = 1000000000; // nothing due: still look at stdin now and then
// A spinning relay is awake this long before a byte is due, and this long after it last
// passed one on (an answer follows a request within it).
constexpr int64_t SpinBeforeNs = 50000;
constexpr int64_t SpinAfterNs = 300000;

int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void NonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void NoDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A link passes the ends' acknowledgements on; a relay that delayed its own would hold back
// a slave's answers that Nagle's algorithm queues behind an unacknowledged one. The kernel
// leaves quick mode by itself, so it is asked again after every read.
void QuickAck(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

} // namespace

TRelay::~TRelay() {
    for (tagLink& link : FLinks)
        link.Dead = true;
    DropDead();
    if (FListener >= 0) close(FListener);
}

void TRelay::AddLink(int a, int b) {
    NonBlocking(a);
    NonBlocking(b);
    tagLink link{{a, b}, {}, false};
    for (auto& pipe : link.Pipe)
        pipe = std::make_unique<TTimedPipe>(FDelayNs, FCharacterNs);
    FLinks.push_back(std::move(link));
}

void TRelay::Listen(int listener, int targetPort) {
    FListener = listener;
    FTargetPort = targetPort;
}

void TRelay::Accept() {
    int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    int target = ConnectLoopback(FTargetPort);
    if (target < 0) {
        close(client);
        return;
    }
    NoDelay(client);
    NoDelay(target);
    AddLink(client, target);
}

std::vector<pollfd> TRelay::Watched() const {
    std::vector<pollfd> fds{{0, POLLIN, 0}, {FListener, POLLIN, 0}};
    for (const tagLink& link : FLinks)
        for (int side = 0; side < 2; ++side) {
            const bool full = link.Pipe[1 - side]->Blocked();
            fds.push_back({link.Fd[side], static_cast<short>(POLLIN | (full ? POLLOUT : 0)), 0});
        }
    return fds;
}

int64_t TRelay::NextDueNs() const {
    int64_t next = std::numeric_limits<int64_t>::max();
    for (const tagLink& link : FLinks)
        for (const auto& pipe : link.Pipe)
            next = std::min(next, pipe->NextDueNs());
    return next;
}

void TRelay::Serve(const pollfd* linkFds) {
    char chunk[4096];
    int64_t now = NowNs();
    for (size_t i = 0; i < FLinks.size(); ++i)
        for (int side = 0; side < 2; ++side) {
            tagLink& link = FLinks[i];
            if ((linkFds[2 * i + side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            ssize_t n = read(link.Fd[side], chunk, sizeof chunk);
            if (n > 0) link.Pipe[side]->Push(chunk, static_cast<size_t>(n), now);
            if (n > 0) FBusyNs = now;
            if (n > 0 && FListener >= 0) QuickAck(link.Fd[side]);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) link.Dead = true;
        }
    now = NowNs();
    for (tagLink& link : FLinks)
        for (int side = 0; side < 2; ++side) {
            if (link.Pipe[side]->NextDueNs() <= now) FBusyNs = now;
            if (!link.Pipe[side]->Flush(link.Fd[1 - side], now)) link.Dead = true;
        }
}

void TRelay::DropDead() {
    for (tagLink& link : FLinks)
        if (link.Dead)
            for (int fd : link.Fd)
                close(fd);
    FLinks.erase(
        std::remove_if(FLinks.begin(), FLinks.end(), [](const tagLink& link) { return link.Dead; }),
        FLinks.end());
}

void TRelay::Run() {
    for (;;) {
        std::vector<pollfd> fds = Watched();
        const int64_t now = NowNs();
        int64_t wait = std::clamp<int64_t>(NextDueNs() - now, 0, IdleWaitNs);
        if (FSpin)
            wait = now - FBusyNs < SpinAfterNs ? 0 : std::max<int64_t>(wait - SpinBeforeNs, 0);
        const timespec timeout{static_cast<time_t>(wait / 1000000000), wait % 1000000000};
        // A spinning relay lets the kernel's worker that carries its writes run on its CPU.
        if (wait == 0 && FSpin) sched_yield();
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) return;
        char command;
        if ((fds[0].revents & POLLIN) != 0 && read(0, &command, 1) != 1) return;
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) return;
        Serve(fds.data() + 2);
        DropDead();
        if ((fds[1].revents & POLLIN) != 0) Accept(); // after Serve: fds has no room for it
        if (FLinks.empty() && FListener < 0) return;
    }
}

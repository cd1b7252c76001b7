// TCP client over BSD sockets. Each Open creates a link (the socket and an eventfd that
// Close signals) and one short-lived thread that looks the name up and connects without
// blocking; once connected the thread ends, so a connection holds a descriptor pair and no
// thread, and a closed socket holds neither. Descriptors belong to the link and are
// released with its last reference, so a call still using a link that Close dropped never
// touches a released or reused descriptor.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/client_socket.h"
#include "platform/client_socket_core.h"

namespace {
struct TLink {
    using TThreadId = std::thread::id;
    using TEndpoint = int; // the connected socket
    int Fd = -1;           // the connected socket; set once, under the socket's mutex
    int WakeFd = -1;       // eventfd: signalled by Close so that waits end at once
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> InLookup{true};
    std::atomic<bool> Finished{false};                // the attempt's thread has nothing left to do
    mutable std::atomic<int32_t> ReceiveTimeoutMs{0}; // SO_RCVTIMEO in force; 0 none
    ~TLink() {
        if (Fd >= 0) close(Fd);
        if (WakeFd >= 0) close(WakeFd);
    }
    static TThreadId ThisThread() { return std::this_thread::get_id(); }
    bool Connected() const { return Fd >= 0; }
    void Adopt(int fd) { Fd = fd; }
    static void Discard(int fd) { close(fd); }

    // Wakes every wait on the link. shutdown() also ends a blocked receive; the descriptors
    // stay valid until the link's last user lets go.
    void Signal() {
        Cancelled.store(true);
        const uint64_t one = 1;
        if (WakeFd >= 0) (void)!write(WakeFd, &one, sizeof one);
        if (Fd >= 0) shutdown(Fd, SHUT_RDWR);
    }

    // Looks at the connection without taking anything: recv of one byte, peeked.
    TSocketProbe Probe(int& error) const {
        char c;
        const ssize_t n = recv(Fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) return TSocketProbe::Alive;
        if (n == 0) return TSocketProbe::PeerClosed;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return TSocketProbe::Idle;
        if (errno == EINTR) return TSocketProbe::Alive;
        error = errno;
        return TSocketProbe::Failed;
    }

    // One receive (interrupted ones again), never waiting.
    TSocketIo Read(char* buffer, size_t size, size_t& got, int& error) const {
        for (;;) {
            const ssize_t n = recv(Fd, buffer, size, MSG_DONTWAIT);
            if (n > 0) {
                got = static_cast<size_t>(n);
                return TSocketIo::Done;
            }
            if (n == 0) return TSocketIo::PeerClosed;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return TSocketIo::WouldBlock;
            error = errno;
            return TSocketIo::Failed;
        }
    }

    // One send (interrupted ones again), never waiting, never raising SIGPIPE.
    TSocketIo Write(const char* data, size_t size, size_t& put, int& error) const {
        for (;;) {
            const ssize_t n = send(Fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                put = static_cast<size_t>(n);
                return TSocketIo::Done;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return TSocketIo::WouldBlock;
            error = n < 0 ? errno : EPIPE;
            return TSocketIo::Failed;
        }
    }

    // One receive that waits up to waitMs for bytes in the kernel (the connected socket
    // blocks; every other call passes MSG_DONTWAIT): a waiting exchange makes one call
    // where a poll and a receive would make two. Close's shutdown() ends the wait at once.
    TSocketIo ReadWithin(char* buffer, size_t size, int32_t waitMs, size_t& got, int& error) const {
        using TClock = std::chrono::steady_clock;
        const auto end = TClock::now() + std::chrono::milliseconds(waitMs);
        for (int32_t left = waitMs; left > 0;) {
            if (!WaitAtMost(left, error)) return TSocketIo::Failed;
            const ssize_t n = recv(Fd, buffer, size, 0);
            if (n > 0) {
                got = static_cast<size_t>(n);
                return TSocketIo::Done;
            }
            if (n == 0) return TSocketIo::PeerClosed;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return TSocketIo::WouldBlock;
            if (errno != EINTR) {
                error = errno;
                return TSocketIo::Failed;
            }
            left = static_cast<int32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()).count());
        }
        return Read(buffer, size, got, error);
    }

    // The receive time-out for the next waiting receive; set again only when the one in
    // force is not within a millisecond above it, so that an exchange after an exchange
    // with the same time-out sets nothing.
    bool WaitAtMost(int32_t ms, int& error) const {
        const int32_t set = ReceiveTimeoutMs.load(std::memory_order_relaxed);
        if (set >= ms && set <= ms + 1) return true;
        const timeval limit{ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
        if (setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
            error = errno;
            return false;
        }
        ReceiveTimeoutMs.store(ms, std::memory_order_relaxed);
        return true;
    }

    int32_t Waiting() const {
        int waiting = 0;
        return ioctl(Fd, FIONREAD, &waiting) < 0 ? 0 : waiting;
    }

    // The kernel's quick acknowledgement does not stay on: it falls back to delaying them
    // once the connection looks interactive, so it is set again after every receive. Set,
    // it also sends the acknowledgement that is pending now. A refusal only leaves the
    // delay.
    void AckEach(bool on) const {
        if (on) Acked();
    }
    void Acked() const {
        const int on = 1;
        setsockopt(Fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
};
using TLinkPtr = std::shared_ptr<TLink>;

constexpr int AttemptCancelled = -1;

// Waits for a non-blocking connect to finish or for the link to be closed.
int FinishConnect(int fd, const TLink& link) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {link.WakeFd, POLLIN, 0}};
    for (;;) {
        if (link.Cancelled.load()) return AttemptCancelled;
        // No time-out of our own: the kernel gives up on an unanswered connect.
        const int r = poll(fds, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (fds[1].revents != 0) return AttemptCancelled;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
        return error;
    }
}

// Connects to one address; 0 with fd set, an errno value, or AttemptCancelled.
int ConnectOne(const addrinfo& address, const TLink& link, int& fd) {
    fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                address.ai_protocol);
    if (fd < 0) return errno;
    // Modbus frames are small request/answer pairs: never hold one back.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    int result = 0;
    if (connect(fd, address.ai_addr, address.ai_addrlen) < 0)
        result = errno == EINPROGRESS ? FinishConnect(fd, link) : errno;
    // Connected, the socket blocks, for ReadWithin's waiting receive alone.
    const int flags = result == 0 ? fcntl(fd, F_GETFL) : -1;
    if (result == 0 && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) result = errno;
    if (result != 0) {
        close(fd);
        fd = -1;
    }
    return result;
}

// Tries every address the name resolved to, in order; the last failure counts.
int ConnectAny(const addrinfo* addresses, const TLink& link, int& fd) {
    int result = ECONNREFUSED;
    for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
        result = ConnectOne(*a, link, fd);
        if (result == 0 || result == AttemptCancelled) break;
    }
    return result;
}
} // namespace

const int TClientSocket::LookupFailedError = 998;

struct TClientSocket::TImpl : TClientSocketCore<TLink> {
    // The attempt's thread and its link, not owned: the link's descriptors go with the
    // thread's last use of them, not when the thread is joined later.
    std::thread Attempt;
    std::weak_ptr<TLink> AttemptLink;
    // Attempts abandoned while their thread cannot be joined at once (still in the name
    // lookup, which cannot be interrupted, or the calling thread itself).
    std::vector<std::pair<std::thread, std::weak_ptr<TLink>>> Retired;

    std::thread TakeAttempt();
    void JoinFinished();
    static void RunAttempt(std::shared_ptr<TImpl> s, TLinkPtr link, std::string host, int32_t port);
};

// The attempt's thread when the caller may join it now; otherwise it is set aside. Called
// with M held.
std::thread TClientSocket::TImpl::TakeAttempt() {
    std::thread attempt = std::move(Attempt);
    std::weak_ptr<TLink> weak = std::move(AttemptLink);
    if (!attempt.joinable()) return attempt;
    const bool self = attempt.get_id() == std::this_thread::get_id();
    const TLinkPtr link = weak.lock(); // none: the thread has let go of it and is ending
    if (self || (link && link->InLookup.load() && !link->Finished.load())) {
        Retired.emplace_back(std::move(attempt), std::move(weak));
        return std::thread();
    }
    return attempt;
}

// Joins set-aside threads that have ended. Called with M held; they never take M then.
void TClientSocket::TImpl::JoinFinished() {
    for (auto it = Retired.begin(); it != Retired.end();) {
        const TLinkPtr link = it->second.lock();
        if ((!link || link->Finished.load()) && it->first.get_id() != std::this_thread::get_id()) {
            it->first.join();
            it = Retired.erase(it);
        } else {
            ++it;
        }
    }
}

// One attempt: check the port, look the name up, connect, publish or report.
void TClientSocket::TImpl::RunAttempt(std::shared_ptr<TImpl> s, TLinkPtr link, std::string host,
                                      int32_t port) {
    struct TFinish {
        TLink& L;
        ~TFinish() { L.Finished.store(true); }
    } finish{*link};
    if (port < 1 || port > 65535) return s->Fail(link, EINVAL);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    const int looked = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    link->InLookup.store(false);
    if (looked != 0) return s->Fail(link, TClientSocket::LookupFailedError);
    int fd = -1;
    const int result = ConnectAny(addresses, *link, fd);
    freeaddrinfo(addresses);
    if (result == 0) return s->Publish(link, fd);
    if (result != AttemptCancelled) s->Fail(link, result);
}

TClientSocket::TClientSocket() : FImpl(std::make_shared<TImpl>()) {}

TClientSocket::~TClientSocket() {
    Close();
    std::vector<std::pair<std::thread, std::weak_ptr<TLink>>> retired;
    {
        std::lock_guard<std::mutex> lock(FImpl->M);
        retired.swap(FImpl->Retired);
    }
    // A lookup under way is waited for here: its thread must not outlive the library.
    for (auto& entry : retired) {
        if (entry.first.get_id() == std::this_thread::get_id())
            entry.first.detach();
        else
            entry.first.join();
    }
}

void TClientSocket::SetHost(const std::string& host) {
    FImpl->Set(FImpl->Host, host);
}

void TClientSocket::SetPort(int32_t port) {
    FImpl->Set(FImpl->Port, port);
}

void TClientSocket::SetOnError(TErrorHandler handler) {
    FImpl->Set(FImpl->OnError, std::move(handler));
}

void TClientSocket::SetOnConnect(TConnectHandler handler) {
    FImpl->Set(FImpl->OnConnect, std::move(handler));
}

void TClientSocket::Open() {
    Close();
    TImpl& s = *FImpl;
    auto link = std::make_shared<TLink>();
    link->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int wakeError = link->WakeFd < 0 ? errno : 0;
    s.Begin(link, wakeError, [&] {
        try {
            s.Attempt = std::thread(TImpl::RunAttempt, FImpl, link, s.Host, s.Port);
            s.AttemptLink = link;
            return 0;
        } catch (const std::system_error& e) {
            return e.code().value() > 0 ? e.code().value() : EAGAIN;
        }
    });
}

void TClientSocket::Close() {
    TImpl& s = *FImpl;
    std::thread attempt;
    {
        std::unique_lock<std::mutex> lock(s.M);
        s.Drop(lock);
        attempt = s.TakeAttempt();
        s.JoinFinished();
    }
    if (attempt.joinable()) attempt.join();
}

bool TClientSocket::Active() const {
    return FImpl->Active();
}

bool TClientSocket::Up() const {
    return FImpl->Connected() != nullptr;
}

int32_t TClientSocket::BytesWaiting() {
    return FImpl->BytesWaiting();
}

int32_t TClientSocket::Receive(ByteString& data, int32_t maxBytes) {
    return FImpl->Receive(data, maxBytes);
}

int32_t TClientSocket::Send(const ByteString& frame) {
    return FImpl->Send(frame);
}

bool TClientSocket::Wait(int32_t timeoutMs) {
    TLinkPtr link = FImpl->Connected();
    if (!link) return true; // nothing to wait for: the caller finds the line closed
    using TClock = std::chrono::steady_clock;
    const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    pollfd fds[2] = {{link->Fd, POLLIN, 0}, {link->WakeFd, POLLIN, 0}};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        const int r = poll(fds, 2, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (r < 0 && errno == EINTR) continue;
        // Data, the peer's close, an error or our own Close: all are worth a look.
        return r != 0;
    }
}

int32_t TClientSocket::ReceiveWithin(ByteString& data, int32_t maxBytes, int32_t timeoutMs) {
    return FImpl->ReceiveWithin(data, maxBytes, timeoutMs);
}

void TClientSocket::Drain() {
    FImpl->Drain();
}

void TClientSocket::AcknowledgeEachAnswer(bool on) {
    FImpl->AcknowledgeEachAnswer(on);
}

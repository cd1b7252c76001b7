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
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/client_socket.h"

namespace {
struct TLink {
    int Fd = -1;     // the connected socket; set once, under the socket's mutex
    int WakeFd = -1; // eventfd: signalled by Close so that waits end at once
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> InLookup{true};
    std::atomic<bool> Finished{false}; // the attempt's thread has nothing left to do
    ~TLink() {
        if (Fd >= 0) close(Fd);
        if (WakeFd >= 0) close(WakeFd);
    }
};
using TLinkPtr = std::shared_ptr<TLink>;

// Wakes every wait on the link. shutdown() also ends a blocked receive; the descriptors
// stay valid until the link's last user lets go.
void Signal(TLink& link) {
    link.Cancelled.store(true);
    const uint64_t one = 1;
    if (link.WakeFd >= 0) (void)!write(link.WakeFd, &one, sizeof one);
    if (link.Fd >= 0) shutdown(link.Fd, SHUT_RDWR);
}

enum class TProbe { Alive, PeerClosed, Failed };

// Looks at the connection without taking anything: recv of one byte, peeked.
TProbe Probe(const TLink& link, int& error) {
    char c;
    const ssize_t n = recv(link.Fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return TProbe::Alive;
    if (n == 0) return TProbe::PeerClosed;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return TProbe::Alive;
    error = errno;
    return TProbe::Failed;
}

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

struct TClientSocket::TImpl {
    std::string Host;
    int32_t Port = 0;
    TErrorHandler OnError;
    TConnectHandler OnConnect;

    std::mutex M;
    std::condition_variable Idle; // signalled when a notification ends
    TLinkPtr Link;                // the attempt under way or the connection
    // The attempt's thread and its link, not owned: the link's descriptors go with the
    // thread's last use of them, not when the thread is joined later.
    std::thread Attempt;
    std::weak_ptr<TLink> AttemptLink;
    // Attempts abandoned while their thread cannot be joined at once (still in the name
    // lookup, which cannot be interrupted, or the calling thread itself).
    std::vector<std::pair<std::thread, std::weak_ptr<TLink>>> Retired;
    std::vector<std::thread::id> Notifiers; // threads inside OnError now

    TLinkPtr Connected();
    bool StillConnected(const TLinkPtr& link);
    void Lose(const TLinkPtr& link);
    void Fail(const TLinkPtr& link, int error);
    void Notify(const std::function<void()>& call);
    void Publish(const TLinkPtr& link, int fd);
    bool IsNotifier() const;
    std::thread TakeAttempt();
    void JoinFinished();
    static void RunAttempt(std::shared_ptr<TImpl> s, TLinkPtr link, std::string host, int32_t port);
};

// The link when it is connected; null while connecting or closed.
TLinkPtr TClientSocket::TImpl::Connected() {
    std::lock_guard<std::mutex> lock(M);
    return Link && Link->Fd >= 0 ? Link : nullptr;
}

// Looks whether the peer closed or broke the connection since the last call.
bool TClientSocket::TImpl::StillConnected(const TLinkPtr& link) {
    int error = 0;
    switch (Probe(*link, error)) {
    case TProbe::Alive:
        return true;
    case TProbe::PeerClosed:
        Lose(link); // an orderly close by the peer is no error
        return false;
    case TProbe::Failed:
        // Reported by whichever call finds it first, so that a reset is never lost.
        Fail(link, error);
        return false;
    }
    return false;
}

// The connection ended without an error of ours to report (the peer closed it).
void TClientSocket::TImpl::Lose(const TLinkPtr& link) {
    std::lock_guard<std::mutex> lock(M);
    if (Link != link) return;
    Link.reset();
    Signal(*link);
}

// Ends the link and reports the error, unless Close or a newer Open superseded it.
void TClientSocket::TImpl::Fail(const TLinkPtr& link, int error) {
    TErrorHandler handler;
    {
        std::lock_guard<std::mutex> lock(M);
        if (Link != link || link->Cancelled.load()) return;
        Link.reset();
        Signal(*link);
        handler = OnError;
        Notifiers.push_back(std::this_thread::get_id());
    }
    Notify([&] {
        int code = error;
        if (handler) handler(code);
    });
}

// Calls a handler with no lock held; Close on other threads waits until it has ended.
void TClientSocket::TImpl::Notify(const std::function<void()>& call) {
    struct TDone {
        TImpl& S;
        ~TDone() {
            std::lock_guard<std::mutex> lock(S.M);
            auto me = std::find(S.Notifiers.begin(), S.Notifiers.end(), std::this_thread::get_id());
            if (me != S.Notifiers.end()) S.Notifiers.erase(me);
            S.Idle.notify_all();
        }
    } done{*this};
    call();
}

void TClientSocket::TImpl::Publish(const TLinkPtr& link, int fd) {
    TConnectHandler handler;
    {
        std::lock_guard<std::mutex> lock(M);
        if (Link != link || link->Cancelled.load()) {
            close(fd); // abandoned while the last step ran
            return;
        }
        link->Fd = fd;
        handler = OnConnect;
        if (!handler) return;
        Notifiers.push_back(std::this_thread::get_id());
    }
    Notify(handler);
}

bool TClientSocket::TImpl::IsNotifier() const {
    return std::find(Notifiers.begin(), Notifiers.end(), std::this_thread::get_id()) !=
           Notifiers.end();
}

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
    std::lock_guard<std::mutex> lock(FImpl->M);
    FImpl->Host = host;
}

void TClientSocket::SetPort(int32_t port) {
    std::lock_guard<std::mutex> lock(FImpl->M);
    FImpl->Port = port;
}

void TClientSocket::SetOnError(TErrorHandler handler) {
    std::lock_guard<std::mutex> lock(FImpl->M);
    FImpl->OnError = std::move(handler);
}

void TClientSocket::SetOnConnect(TConnectHandler handler) {
    std::lock_guard<std::mutex> lock(FImpl->M);
    FImpl->OnConnect = std::move(handler);
}

void TClientSocket::Open() {
    Close();
    TImpl& s = *FImpl;
    auto link = std::make_shared<TLink>();
    link->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int wakeError = errno;
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(s.M);
        s.Link = link;
        if (link->WakeFd < 0) {
            error = wakeError;
        } else {
            try {
                s.Attempt = std::thread(TImpl::RunAttempt, FImpl, link, s.Host, s.Port);
                s.AttemptLink = link;
            } catch (const std::system_error& e) {
                error = e.code().value() > 0 ? e.code().value() : EAGAIN;
            }
        }
    }
    // An attempt that could not even start reports like one that failed.
    if (error != 0) s.Fail(link, error);
}

void TClientSocket::Close() {
    TImpl& s = *FImpl;
    std::thread attempt;
    {
        std::unique_lock<std::mutex> lock(s.M);
        if (s.Link) Signal(*s.Link);
        s.Link.reset();
        // A notification on this thread (the handler closing the socket) is not waited
        // for; one on another thread is, so that none runs once Close has returned.
        if (!s.IsNotifier()) s.Idle.wait(lock, [&] { return s.Notifiers.empty(); });
        attempt = s.TakeAttempt();
        s.JoinFinished();
    }
    if (attempt.joinable()) attempt.join();
}

bool TClientSocket::Active() const {
    TLinkPtr link = FImpl->Connected();
    return link && FImpl->StillConnected(link);
}

bool TClientSocket::Up() const {
    return FImpl->Connected() != nullptr;
}

int32_t TClientSocket::BytesWaiting() {
    TLinkPtr link = FImpl->Connected();
    if (!link || !FImpl->StillConnected(link)) return 0;
    int waiting = 0;
    if (ioctl(link->Fd, FIONREAD, &waiting) < 0) return 0;
    return waiting;
}

int32_t TClientSocket::Receive(ByteString& data, int32_t maxBytes) {
    TLinkPtr link = FImpl->Connected();
    if (!link) return -1;
    if (maxBytes <= 0) return 0;
    // Received straight into the caller's string: no staging buffer per call.
    const size_t before = data.size();
    data.resize(before + static_cast<size_t>(std::min<int32_t>(maxBytes, 65536)));
    for (;;) {
        const ssize_t n = recv(link->Fd, &data[before], data.size() - before, MSG_DONTWAIT);
        data.resize(before + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) return static_cast<int32_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (n == 0)
            FImpl->Lose(link);
        else
            FImpl->Fail(link, errno);
        return -1;
    }
}

int32_t TClientSocket::Send(const ByteString& frame) {
    TLinkPtr link = FImpl->Connected();
    if (!link) return -1;
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n =
            send(link->Fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full send buffer means the peer stopped reading: the caller sees a short count.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        FImpl->Fail(link, n < 0 ? errno : EPIPE);
        return -1;
    }
    return static_cast<int32_t>(sent);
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

void TClientSocket::Drain() {
    TLinkPtr link = FImpl->Connected();
    if (!link) return;
    char buffer[4096];
    // Bounded: a peer that sends without pause cannot keep the caller here.
    for (int round = 0; round < 64; ++round) {
        const ssize_t n = recv(link->Fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        if (n == 0) FImpl->Lose(link);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) FImpl->Fail(link, errno);
        return;
    }
}

// TCP client over Winsock 2. Each Open creates a link (an event that Close sets) and one
// short-lived thread of the socket's own that looks the name up and connects without
// blocking, so that a host without a message loop sees its connection open and its errors
// recorded. Once connected the thread ends: a connection holds the socket and two events
// and no thread, a closed socket holds nothing. The socket's network events (read, close)
// are selected onto an event of its own, so Wait is one WaitForMultipleObjects on that
// event and the link's close event. Handles belong to the link and are released with its
// last reference, so a call still using a link that Close dropped never touches a
// released or reused handle.
//
// The attempt's thread is never joined: it holds a reference on the library module and
// the socket's shared state, and ends with FreeLibraryAndExitThread, so that it may
// outlive the socket (a name lookup cannot be interrupted) without the module being
// unmapped under it, and without the library's unload ever waiting for it under the
// loader lock (frame/library_win32.cpp).
#include "base/winsock_api.h"

#include <mstcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "platform/client_socket.h"
#include "platform/client_socket_core.h"
#include "platform/winsock_session.h"

#ifndef SIO_TCP_SET_ACK_FREQUENCY
#define SIO_TCP_SET_ACK_FREQUENCY _WSAIOW(IOC_VENDOR, 23)
#endif

const int TClientSocket::LookupFailedError = WSAHOST_NOT_FOUND;

namespace {
struct TLink {
    using TThreadId = DWORD;
    // The connected socket and its network events.
    struct TEndpoint {
        SOCKET Fd;
        WSAEVENT Net;
    };
    SOCKET Fd = INVALID_SOCKET;       // the connected socket; set once, under the socket's mutex
    WSAEVENT Net = WSA_INVALID_EVENT; // Fd's network events; set with Fd
    HANDLE Wake = nullptr;            // manual-reset event: set by Close so that waits end at once
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> PeerGone{false}; // the close notification was taken by a Wait
    ~TLink() {
        if (Fd != INVALID_SOCKET) closesocket(Fd);
        if (Net != WSA_INVALID_EVENT) WSACloseEvent(Net);
        if (Wake != nullptr) CloseHandle(Wake);
    }
    // Not std::this_thread: the attempt's thread is one of CreateThread's.
    static TThreadId ThisThread() { return GetCurrentThreadId(); }
    bool Connected() const { return Fd != INVALID_SOCKET; }
    void Adopt(TEndpoint endpoint) {
        Fd = endpoint.Fd;
        Net = endpoint.Net;
    }
    static void Discard(TEndpoint endpoint) {
        closesocket(endpoint.Fd);
        WSACloseEvent(endpoint.Net);
    }

    // Wakes every wait on the link. shutdown() also ends the connection for the peer; the
    // handles stay valid until the link's last user lets go.
    void Signal() {
        Cancelled.store(true);
        if (Wake != nullptr) SetEvent(Wake);
        if (Fd != INVALID_SOCKET) shutdown(Fd, SD_BOTH);
    }

    // Looks at the connection without taking anything: recv of one byte, peeked.
    TSocketProbe Probe(int& error) const {
        char c;
        const int n = recv(Fd, &c, 1, MSG_PEEK);
        if (n > 0) return TSocketProbe::Alive;
        if (n == 0) return TSocketProbe::PeerClosed;
        const int e = WSAGetLastError();
        if (e == WSAEWOULDBLOCK) return TSocketProbe::Idle;
        if (e == WSAEINTR || e == WSAEINPROGRESS) return TSocketProbe::Alive;
        error = e;
        return TSocketProbe::Failed;
    }

    // One receive; the socket is non-blocking (its events are selected).
    TSocketIo Read(char* buffer, size_t size, size_t& got, int& error) const {
        const int n = recv(Fd, buffer, static_cast<int>(size), 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return TSocketIo::Done;
        }
        if (n == 0) return TSocketIo::PeerClosed;
        error = WSAGetLastError();
        return error == WSAEWOULDBLOCK ? TSocketIo::WouldBlock : TSocketIo::Failed;
    }

    // One send of at most INT32_MAX bytes, the most a call takes.
    TSocketIo Write(const char* data, size_t size, size_t& put, int& error) const {
        const int chunk = static_cast<int>(std::min<size_t>(size, INT32_MAX));
        const int n = send(Fd, data, chunk, 0);
        if (n > 0) {
            put = static_cast<size_t>(n);
            return TSocketIo::Done;
        }
        error = n < 0 ? WSAGetLastError() : WSAECONNABORTED;
        return error == WSAEWOULDBLOCK ? TSocketIo::WouldBlock : TSocketIo::Failed;
    }

    int32_t Waiting() const {
        u_long waiting = 0;
        if (ioctlsocket(Fd, FIONREAD, &waiting) != 0) return 0;
        return static_cast<int32_t>(std::min<u_long>(waiting, INT32_MAX));
    }

    // Winsock keeps the acknowledgement frequency it is given: every segment (1) while on,
    // its default of every second one (2) again after. A system that refuses it keeps
    // delaying acknowledgements, as before.
    void AckEach(bool on) const {
        DWORD frequency = on ? 1 : 2;
        DWORD returned = 0;
        (void)WSAIoctl(Fd, SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0,
                       &returned, nullptr, nullptr);
    }
    void Acked() const {}
};
using TLinkPtr = std::shared_ptr<TLink>;

constexpr int AttemptCancelled = -1;

// Waits for a non-blocking connect to finish or for the link to be closed.
int FinishConnect(SOCKET fd, WSAEVENT net, const TLink& link) {
    const HANDLE events[2] = {net, link.Wake};
    for (;;) {
        if (link.Cancelled.load()) return AttemptCancelled;
        // No time-out of our own: Winsock gives up on an unanswered connect (10060).
        const DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0 + 1) return AttemptCancelled;
        if (r != WAIT_OBJECT_0) return static_cast<int>(GetLastError());
        WSANETWORKEVENTS happened{};
        if (WSAEnumNetworkEvents(fd, net, &happened) != 0) return WSAGetLastError();
        if ((happened.lNetworkEvents & FD_CONNECT) != 0) return happened.iErrorCode[FD_CONNECT_BIT];
        // Anything else before the connect's own event: keep waiting for it.
    }
}

// Connects to one address; 0 with fd and net set, a Winsock number, or AttemptCancelled.
int ConnectOne(const addrinfo& address, const TLink& link, SOCKET& fd, WSAEVENT& net) {
    fd = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (fd == INVALID_SOCKET) return WSAGetLastError();
    // Not inherited by programs the host starts (the Windows form of close-on-exec).
    SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
    // Modbus frames are small request/answer pairs: never hold one back.
    const BOOL on = TRUE;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    int result = 0;
    net = WSACreateEvent();
    // Selecting the events also makes the socket non-blocking.
    if (net == WSA_INVALID_EVENT || WSAEventSelect(fd, net, FD_CONNECT | FD_READ | FD_CLOSE) != 0) {
        result = WSAGetLastError();
    } else if (connect(fd, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        result = WSAGetLastError();
        if (result == WSAEWOULDBLOCK) result = FinishConnect(fd, net, link);
    }
    if (result != 0) {
        closesocket(fd);
        fd = INVALID_SOCKET;
        if (net != WSA_INVALID_EVENT) WSACloseEvent(net);
        net = WSA_INVALID_EVENT;
    }
    return result;
}

// Tries every address the name resolved to, in order; the last failure counts.
int ConnectAny(const addrinfo* addresses, const TLink& link, SOCKET& fd, WSAEVENT& net) {
    int result = WSAECONNREFUSED;
    for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
        result = ConnectOne(*a, link, fd, net);
        if (result == 0 || result == AttemptCancelled) break;
    }
    return result;
}
} // namespace

struct TClientSocket::TImpl : TClientSocketCore<TLink> {
    int StartAttempt(const std::shared_ptr<TImpl>& self, const TLinkPtr& link);

    // What an attempt's thread owns: the socket's state, its link, what to connect to,
    // and the reference on the module that its last act releases.
    struct TAttempt {
        std::shared_ptr<TImpl> Socket;
        TLinkPtr Link;
        std::string Host;
        int32_t Port;
        HMODULE Module;
    };
    static DWORD WINAPI AttemptMain(LPVOID parameter);
    static void RunAttempt(std::shared_ptr<TImpl> s, TLinkPtr link, std::string host, int32_t port);
};

namespace {
// Any address inside this module names it.
const char ModuleAnchor = 0;
} // namespace

DWORD WINAPI TClientSocket::TImpl::AttemptMain(LPVOID parameter) {
    const HMODULE module = static_cast<TAttempt*>(parameter)->Module;
    {
        std::unique_ptr<TAttempt> attempt(static_cast<TAttempt*>(parameter));
        try {
            RunAttempt(std::move(attempt->Socket), std::move(attempt->Link),
                       std::move(attempt->Host), attempt->Port);
        } catch (...) {
            // Nothing thrown may end the host's process: the attempt just ends.
        }
    }
    // Never returns into the module, which this very call may unmap.
    FreeLibraryAndExitThread(module, 0);
}

// Starts the attempt's thread, holding the module for it; 0 or the system's number.
// Called with M held (the thread's first report waits for it).
int TClientSocket::TImpl::StartAttempt(const std::shared_ptr<TImpl>& self, const TLinkPtr& link) {
    std::unique_ptr<TAttempt> attempt(new TAttempt{self, link, Host, Port, nullptr});
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ModuleAnchor), &attempt->Module))
        return static_cast<int>(GetLastError());
    const HMODULE module = attempt->Module;
    const HANDLE thread = CreateThread(nullptr, 0, AttemptMain, attempt.get(), 0, nullptr);
    if (thread == nullptr) {
        const int error = static_cast<int>(GetLastError());
        FreeLibrary(module);
        return error;
    }
    attempt.release(); // the thread owns it now
    CloseHandle(thread);
    return 0;
}

// One attempt: check the port, look the name up, connect, publish or report.
void TClientSocket::TImpl::RunAttempt(std::shared_ptr<TImpl> s, TLinkPtr link, std::string host,
                                      int32_t port) {
    if (port < 1 || port > 65535) return s->Fail(link, WSAEINVAL);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    // getaddrinfo returns Winsock's own number (11001 no such host, 11002 try again, ...).
    const int looked = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses);
    if (looked != 0 || addresses == nullptr) {
        if (addresses != nullptr) freeaddrinfo(addresses);
        return s->Fail(link, looked > 0 ? looked : TClientSocket::LookupFailedError);
    }
    SOCKET fd = INVALID_SOCKET;
    WSAEVENT net = WSA_INVALID_EVENT;
    const int result = ConnectAny(addresses, *link, fd, net);
    freeaddrinfo(addresses);
    if (result == 0) return s->Publish(link, {fd, net});
    if (result != AttemptCancelled) s->Fail(link, result);
}

TClientSocket::TClientSocket() : FImpl(std::make_shared<TImpl>()) {}

// An attempt still under way keeps the state it needs and ends by itself; once Close has
// returned it reports nothing, so the socket's owner may go at once.
TClientSocket::~TClientSocket() {
    Close();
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
    int error = StartWinsock();
    if (error == 0) {
        link->Wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (link->Wake == nullptr) error = static_cast<int>(GetLastError());
    }
    s.Begin(link, error, [&] { return s.StartAttempt(FImpl, link); });
}

void TClientSocket::Close() {
    TImpl& s = *FImpl;
    std::unique_lock<std::mutex> lock(s.M);
    s.Drop(lock);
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
    const HANDLE events[2] = {link->Net, link->Wake};
    for (;;) {
        // The read event is an edge: bytes already waiting, or a close already noticed,
        // would not set it again.
        u_long waiting = 0;
        if (ioctlsocket(link->Fd, FIONREAD, &waiting) != 0 || waiting > 0) return true;
        if (link->PeerGone.load() || link->Cancelled.load()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
        const DWORD r = WaitForMultipleObjects(
            2, events, FALSE, static_cast<DWORD>(std::max<int64_t>(left.count(), 0)));
        if (r == WAIT_TIMEOUT) return false;
        if (r != WAIT_OBJECT_0) return true; // Close, or a failed wait: worth a look
        WSANETWORKEVENTS happened{};
        if (WSAEnumNetworkEvents(link->Fd, link->Net, &happened) != 0) return true;
        if ((happened.lNetworkEvents & FD_CLOSE) != 0) {
            link->PeerGone.store(true);
            return true;
        }
        // Data (or a spurious wake): the loop's first check tells.
    }
}

// Winsock's wait is on the socket's events and the close event together: a wait, then a
// receive.
int32_t TClientSocket::ReceiveWithin(ByteString& data, int32_t maxBytes, int32_t timeoutMs) {
    if (!Wait(timeoutMs)) return 0;
    const int32_t taken = Receive(data, maxBytes);
    return taken > 0 ? taken : -1; // woken with nothing to read: the peer closed, or Close ran
}

void TClientSocket::Drain() {
    FImpl->Drain();
}

void TClientSocket::AcknowledgeEachAnswer(bool on) {
    FImpl->AcknowledgeEachAnswer(on);
}

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim_slave.h"

namespace {

constexpr size_t MaxClients = 1000;
constexpr size_t MaxPending = 65536; // a client that sends but never reads is dropped

struct tagClient {
    int Fd = -1;
    ByteString In;
    TSimOutbox Waiting; // answers held back by --delay
    ByteString Out;     // due, not yet taken by the socket
};

int BindFirst(const addrinfo* list, std::string& reason) {
    for (const addrinfo* a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 512) == 0) return fd;
        reason = std::strerror(errno);
        close(fd);
    }
    return -1;
}

// A name (localhost), an IPv4 or an IPv6 address: the first of its addresses that binds.
int Listen(const tagSimOptions& o) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    std::string port = std::to_string(o.Port);
    if (int e = getaddrinfo(o.Host.c_str(), port.c_str(), &hints, &list)) {
        std::fprintf(stderr, "quenda-sim: cannot listen on %s: %s\n", o.Host.c_str(),
                     gai_strerror(e));
        return -1;
    }
    std::string reason = "no address";
    int fd = BindFirst(list, reason);
    freeaddrinfo(list);
    if (fd < 0)
        std::fprintf(stderr, "quenda-sim: cannot listen on %s port %d: %s\n", o.Host.c_str(),
                     o.Port, reason.c_str());
    return fd;
}

int BoundPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

void Accept(int listenFd, std::vector<tagClient>& clients) {
    // Bounded: the backlog holds at most what listen allowed.
    for (int i = 0; i < 512; ++i) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (clients.size() >= MaxClients) {
            close(fd);
            continue;
        }
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients.emplace_back();
        clients.back().Fd = fd;
    }
}

// Reads what came, answers it, sends what is due; false when the client is gone.
bool Exchange(TSimSlave& slave, TSimFraming framing, tagClient& c, short events) {
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[4096];
        ssize_t n = recv(c.Fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n > 0) c.In.append(chunk, static_cast<size_t>(n));
        if (!slave.Serve(framing, c.In, c.Waiting)) return false;
    }
    c.Out += c.Waiting.TakeDue();
    if (!c.Out.empty()) {
        ssize_t n = send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) c.Out.erase(0, static_cast<size_t>(n));
    }
    return c.Out.size() < MaxPending && c.In.size() < MaxPending;
}

// The wait until a held-back answer is due, at most one slice.
int PollTimeout(const std::vector<tagClient>& clients) {
    int wait = TSimSlave::WaitSliceMs;
    for (const auto& c : clients)
        wait = c.Waiting.MsUntilNext(wait);
    return wait;
}

void ServeClients(TSimSlave& slave, TSimFraming framing, int listenFd) {
    std::vector<tagClient> clients;
    std::vector<pollfd> fds;
    while (!slave.StopRequested()) {
        fds.assign(1, pollfd{listenFd, POLLIN, 0});
        for (auto& c : clients)
            fds.push_back(
                pollfd{c.Fd, static_cast<short>(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0});
        if (poll(fds.data(), fds.size(), PollTimeout(clients)) < 0) continue;
        std::vector<tagClient> kept;
        for (size_t i = 0; i < clients.size(); ++i) {
            bool idle = fds[i + 1].revents == 0 && clients[i].Waiting.Empty();
            if (idle || Exchange(slave, framing, clients[i], fds[i + 1].revents))
                kept.push_back(std::move(clients[i]));
            else
                close(clients[i].Fd);
        }
        clients.swap(kept);
        if (fds[0].revents & POLLIN) Accept(listenFd, clients);
    }
    for (auto& c : clients)
        close(c.Fd);
}

} // namespace

int RunTcp(TSimSlave& slave, const tagSimOptions& options) {
    int fd = Listen(options);
    if (fd < 0) return 1;
    const char* framing = options.TcpFraming == TSimFraming::Rtu     ? "RTU over TCP"
                          : options.TcpFraming == TSimFraming::Ascii ? "ASCII over TCP"
                                                                     : "Modbus TCP";
    std::printf("quenda-sim: %s on %s port %d, %s%s\n", framing, options.Host.c_str(),
                BoundPort(fd), slave.Describe().c_str(), options.Static ? ", static memory" : "");
    std::fflush(stdout);
    ServeClients(slave, options.TcpFraming, fd);
    close(fd);
    std::printf("quenda-sim: stopped\n");
    return 0;
}

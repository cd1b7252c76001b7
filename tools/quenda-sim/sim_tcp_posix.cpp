#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    ByteString Out;
};

int Listen(const tagSimOptions& o) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(o.Port));
    if (inet_pton(AF_INET, o.Host.c_str(), &addr.sin_addr) != 1) {
        std::fprintf(stderr, "quenda-sim: not an IPv4 address: %s\n", o.Host.c_str());
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 512) != 0) {
        std::fprintf(stderr, "quenda-sim: cannot listen on %s port %d: %s\n", o.Host.c_str(),
                     o.Port, std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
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
        clients.push_back(tagClient{fd, {}, {}});
    }
}

// Reads what came, answers it, sends what it can; false when the client is gone.
bool Exchange(TSimSlave& slave, tagClient& c, short events) {
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[4096];
        ssize_t n = recv(c.Fd, chunk, sizeof chunk, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
        if (n > 0) c.In.append(chunk, static_cast<size_t>(n));
        if (!slave.Serve(TSimFraming::Tcp, c.In, c.Out)) return false;
    }
    if (!c.Out.empty()) {
        ssize_t n = send(c.Fd, c.Out.data(), c.Out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) c.Out.erase(0, static_cast<size_t>(n));
    }
    return c.Out.size() < MaxPending && c.In.size() < MaxPending;
}

void ServeClients(TSimSlave& slave, int listenFd) {
    std::vector<tagClient> clients;
    std::vector<pollfd> fds;
    while (!slave.StopRequested()) {
        fds.assign(1, pollfd{listenFd, POLLIN, 0});
        for (auto& c : clients)
            fds.push_back(
                pollfd{c.Fd, static_cast<short>(POLLIN | (c.Out.empty() ? 0 : POLLOUT)), 0});
        if (poll(fds.data(), fds.size(), TSimSlave::WaitSliceMs) <= 0) continue;
        std::vector<tagClient> kept;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (fds[i + 1].revents == 0 || Exchange(slave, clients[i], fds[i + 1].revents))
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
    std::printf("quenda-sim: Modbus TCP on %s port %d, slave %d%s\n", options.Host.c_str(),
                BoundPort(fd), options.Slave, options.Static ? ", static memory" : "");
    std::fflush(stdout);
    ServeClients(slave, fd);
    close(fd);
    std::printf("quenda-sim: stopped\n");
    return 0;
}

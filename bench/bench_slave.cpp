#include "bench_slave.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "protocol/codecs.h"
#include "sim_pdu.h"

namespace {

// A loopback listener on a port the system picks; -1 on failure.
int Listen(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 1024) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

bool WriteAll(int fd, const ByteString& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The exception answer for a request that addresses the refused range; empty for others.
ByteString RefusedAnswer(const ByteString& pdu) {
    if (pdu.size() < 3) return {};
    uint8_t function = ByteAt(pdu, 0);
    if (function < 1 || (function > 6 && function != 15 && function != 16)) return {};
    int address = BytesToWord(pdu.substr(1, 2));
    if (address < RefusedFirst || address >= RefusedFirst + RefusedCount) return {};
    return ByteString{static_cast<char>(function | 0x80), static_cast<char>(seIllegalAddress)};
}

} // namespace

TBenchSlave::~TBenchSlave() {
    for (auto& entry : FConnections)
        close(entry.first);
    for (int fd : {FEpoll, FListener, FSilentListener, FPtyMaster, FPtySlave})
        if (fd >= 0) close(fd);
}

bool TBenchSlave::Watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(FEpoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool TBenchSlave::Start() {
    FEpoll = epoll_create1(EPOLL_CLOEXEC);
    FListener = Listen(FTcpPort);
    FSilentListener = Listen(FSilentPort);
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // The slave keeps its own descriptor of the terminal side open, so the line never
    // hangs up between two masters.
    if (FEpoll < 0 || FListener < 0 || FSilentListener < 0 ||
        openpty(&FPtyMaster, &FPtySlave, name, &raw, nullptr) != 0)
        return false;
    FPtyPath = name;
    return Watch(FListener) && Watch(FSilentListener) && Watch(FPtyMaster) && Watch(0);
}

std::string TBenchSlave::Greeting() const {
    return "tcp=" + std::to_string(FTcpPort) + " silent=" + std::to_string(FSilentPort) +
           " pty=" + FPtyPath;
}

void TBenchSlave::Run() {
    std::vector<epoll_event> events(512);
    for (;;) {
        int n = epoll_wait(FEpoll, events.data(), static_cast<int>(events.size()), -1);
        if (n < 0 && errno != EINTR) return;
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == 0) {
                if (!Control()) return;
            } else if (fd == FListener || fd == FSilentListener) {
                Accept(fd, fd == FSilentListener);
            } else if (fd == FPtyMaster) {
                ServePty();
            } else {
                auto it = FConnections.find(fd);
                if (it != FConnections.end()) ServeTcp(fd, it->second);
            }
        }
    }
}

void TBenchSlave::Accept(int listener, bool silent) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    FConnections[fd].Silent = silent;
    if (!Watch(fd)) Drop(fd);
}

void TBenchSlave::Drop(int fd) {
    epoll_ctl(FEpoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    FConnections.erase(fd);
}

void TBenchSlave::DropSilent() {
    std::vector<int> silent;
    for (auto& entry : FConnections)
        if (entry.second.Silent) silent.push_back(entry.first);
    for (int fd : silent)
        Drop(fd);
}

void TBenchSlave::ServeTcp(int fd, tagConnection& connection) {
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) {
        Drop(fd);
        return;
    }
    if (connection.Silent) return;
    connection.Input.append(chunk, static_cast<size_t>(n));
    if (!AnswerAll(TSimFraming::Tcp, connection.Input, fd)) Drop(fd);
}

void TBenchSlave::ServePty() {
    char chunk[4096];
    ssize_t n = read(FPtyMaster, chunk, sizeof chunk);
    if (n <= 0) return;
    FPtyInput.append(chunk, static_cast<size_t>(n));
    // A pty has no silent interval to resynchronise on; a broken stream starts afresh.
    if (!AnswerAll(TSimFraming::Rtu, FPtyInput, FPtyMaster) || FPtyInput.size() > 4096)
        FPtyInput.clear();
}

bool TBenchSlave::AnswerAll(TSimFraming framing, ByteString& buffer, int fd) {
    for (int guard = 0; guard < 4096; ++guard) {
        tagSimRequest request;
        TTakeResult result = TakeRequest(framing, buffer, request);
        if (result == TTakeResult::NeedMore) return true;
        if (result == TTakeResult::Broken) return false;
        if (result == TTakeResult::Dropped) continue;
        if (framing == TSimFraming::Rtu && request.Slave == SilentSlaveId) continue;
        ByteString pdu = RefusedAnswer(request.Pdu);
        if (pdu.empty()) pdu = AnswerPdu(FMemory, static_cast<uint8_t>(request.Slave), request.Pdu);
        if (!WriteAll(fd, FrameAnswer(framing, request, pdu))) return false;
        ++FAnswered;
    }
    return true;
}

bool TBenchSlave::Control() {
    char command;
    if (read(0, &command, 1) != 1) return false;
    if (command == 'c') {
        std::printf("%llu\n", static_cast<unsigned long long>(FAnswered));
    } else if (command == 'd') {
        DropSilent();
        std::printf("dropped\n");
    }
    std::fflush(stdout);
    return command != 'q';
}

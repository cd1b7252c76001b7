// The bench's relay between a master and a slave, as a process of its own so that its work
// counts in neither side's CPU time. It prints one greeting line and serves until its stdin
// ends.
//   quenda-bench-relay pace BAUD BITS DEVICE   a serial line at its real speed: a new
//       pseudo-terminal (greeting "pty=PATH") whose characters reach DEVICE, and DEVICE's
//       reach it, each one BITS / BAUD seconds after the one before it
//   quenda-bench-relay delay MS PORT           a link with latency: a loopback listener
//       (greeting "tcp=PORT") whose connections reach PORT, MS milliseconds late each way
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "relay.h"

namespace {

int Pace(long baud, long bits, const char* device) {
    int master = -1, terminal = -1;
    char name[256] = {};
    termios raw{};
    int slave = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (baud <= 0 || bits <= 0 || slave < 0 || tcgetattr(slave, &raw) != 0) return 1;
    cfmakeraw(&raw);
    if (tcsetattr(slave, TCSANOW, &raw) != 0 ||
        openpty(&master, &terminal, name, &raw, nullptr) != 0)
        return 1;
    // terminal stays open, so the line never hangs up between two masters.
    TRelay relay(0, bits * 1000000000 / baud);
    relay.AddLink(master, slave);
    relay.Spin();
    std::printf("pty=%s\n", name);
    std::fflush(stdout);
    relay.Run();
    close(terminal);
    return 0;
}

int Delay(long ms, long port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (ms < 0 || port <= 0 || listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return 1;
    TRelay relay(ms * 1000000, 0);
    relay.Listen(listener, static_cast<int>(port));
    std::printf("tcp=%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    relay.Run();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    // The default slack of 50 us would be half a character's time at 115200 baud.
    prctl(PR_SET_TIMERSLACK, 1UL);
    if (argc == 5 && std::strcmp(argv[1], "pace") == 0)
        return Pace(std::atol(argv[2]), std::atol(argv[3]), argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "delay") == 0)
        return Delay(std::atol(argv[2]), std::atol(argv[3]));
    std::fprintf(stderr, "usage: quenda-bench-relay pace BAUD BITS DEVICE | delay MS PORT\n");
    return 2;
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim_slave.h"

namespace {

struct tagSpeed {
    int Baud;
    speed_t Code;
};

constexpr tagSpeed Speeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// Unix98 pseudo-terminal slaves (majors 136..143): no wire, so no character framing.
bool IsPseudoTerminal(int fd) {
    struct stat s {};
    if (fstat(fd, &s) != 0 || !S_ISCHR(s.st_mode)) return false;
    return major(s.st_rdev) >= 136 && major(s.st_rdev) <= 143;
}

// The framing as the device took it: a pseudo-terminal reads back as 8 bits without
// parity whatever it was given, and carries any framing.
bool FramingTook(int fd, const termios& wanted) {
    termios now{};
    if (tcgetattr(fd, &now) != 0) return false;
    tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CREAD;
    if (IsPseudoTerminal(fd)) mask &= ~(CSIZE | PARENB);
    return (now.c_cflag & mask) == (wanted.c_cflag & mask);
}

// "" once the line is set, else why not.
std::string SetLine(int fd, const tagSimOptions& o) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return std::string("it is not a serial device (") + std::strerror(errno) + ")";
    cfmakeraw(&t);
    const tagSpeed* speed = nullptr;
    for (const auto& s : Speeds)
        if (s.Baud == o.Baud) speed = &s;
    if (speed == nullptr)
        return "unsupported baud rate " + std::to_string(o.Baud) +
               " (1200, 2400, ... 115200, 230400, 460800, 921600)";
    cfsetspeed(&t, speed->Code);
    static constexpr tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB)) | Sizes[o.DataBits - 5] |
                CLOCAL | CREAD;
    // Mark and space are the sticky parity bit: always 1 (odd + CMSPAR) or 0 (even + CMSPAR).
    if (o.Parity != 'N') t.c_cflag |= PARENB;
    if (o.Parity == 'O' || o.Parity == 'M') t.c_cflag |= PARODD;
    if (o.Parity == 'M' || o.Parity == 'S') t.c_cflag |= CMSPAR;
    if (o.StopBits == 2) t.c_cflag |= CSTOPB;
    // The C library reports EINVAL when framing bits it reads back did not take, but only
    // when nothing else changed with them (a pseudo-terminal's second open with parity):
    // the read-back is judged here instead, the same each time.
    if (tcsetattr(fd, TCSANOW, &t) != 0 && errno != EINVAL)
        return std::string("the device refuses the line settings (") + std::strerror(errno) + ")";
    if (!FramingTook(fd, t))
        return "the device refuses the line settings (" + std::to_string(o.DataBits) +
               " data bits, parity " + o.Parity + ", " + std::to_string(o.StopBits) +
               " stop bits did not take)";
    return "";
}

// A new pseudo-terminal: returns its master and prints the path a master opens. The far
// side stays open here too, so a master closing and reopening it loses nothing.
int OpenPty(int& keepOpen) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const char* path = ptsname(master);
    keepOpen = path ? open(path, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios t{};
    if (keepOpen < 0 || tcgetattr(keepOpen, &t) != 0) return -1;
    cfmakeraw(&t);
    tcsetattr(keepOpen, TCSANOW, &t);
    std::printf("quenda-sim: serial line on %s (pseudo-terminal)", path);
    return master;
}

int OpenDevice(const tagSimOptions& o) {
    int fd = open(o.Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "quenda-sim: cannot open %s: %s\n", o.Device.c_str(),
                     std::strerror(errno));
        return -1;
    }
    std::string refused = SetLine(fd, o);
    if (!refused.empty()) {
        std::fprintf(stderr, "quenda-sim: cannot serve on %s: %s\n", o.Device.c_str(),
                     refused.c_str());
        close(fd);
        return -1;
    }
    std::printf("quenda-sim: serial line on %s, %d baud", o.Device.c_str(), o.Baud);
    return fd;
}

void WriteAll(int fd, const ByteString& bytes) {
    size_t done = 0;
    // Bounded: a line that takes nothing for a second is given up on.
    for (int tries = 0; done < bytes.size() && tries < 1000; ++tries) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 1);
        }
    }
}

void ServeLine(TSimSlave& slave, TSimFraming framing, int fd) {
    ByteString buffer;
    TSimOutbox waiting; // answers held back by --delay
    while (!slave.StopRequested()) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, waiting.MsUntilNext(TSimSlave::WaitSliceMs));
        if (ready == 0 && waiting.Empty()) buffer.clear(); // a silent line ends any partial frame
        if (ready > 0 && (p.revents & POLLIN)) {
            char chunk[512];
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) buffer.append(chunk, static_cast<size_t>(n));
            slave.Serve(framing, buffer, waiting);
            if (buffer.size() > 1024) buffer.clear();
        }
        ByteString out = waiting.TakeDue();
        if (!out.empty()) WriteAll(fd, out);
    }
}

} // namespace

int RunSerial(TSimSlave& slave, const tagSimOptions& options) {
    int keepOpen = -1;
    int fd = options.Device.empty() ? OpenPty(keepOpen) : OpenDevice(options);
    if (fd < 0) {
        if (options.Device.empty())
            std::fprintf(stderr, "quenda-sim: cannot create a pseudo-terminal\n");
        return 1;
    }
    std::printf(", %s, %s%s\n", options.Framing == TSimFraming::Rtu ? "RTU" : "ASCII",
                slave.Describe().c_str(), options.Static ? ", static memory" : "");
    std::fflush(stdout);
    ServeLine(slave, options.Framing, fd);
    close(fd);
    if (keepOpen >= 0) close(keepOpen);
    std::printf("quenda-sim: stopped\n");
    return 0;
}

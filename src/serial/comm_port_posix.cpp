// The device half of TCommPort over termios. The device is opened non-blocking, so a read
// returns at once with what has arrived; writes wait with poll() within FTimeout; event
// waits sleep in poll() on the device and on an eventfd that Close signals.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

#include "base/clock.h"
#include "serial/comm_port.h"
#include "serial/comm_port_device.h"
#include "serial/comm_speed_posix.h"
#include "serial/comm_step.h"

namespace {
using TStep = TCommStep;

TStep Fail(const char* text, int code = errno) {
    return TStep{static_cast<uint32_t>(code), text};
}

constexpr int64_t Forever = INT64_MAX;
constexpr uint32_t InfiniteWait = 0xFFFFFFFFu; // as the Win32 INFINITE time-out
constexpr int MaxRounds = 100000;              // bounds every retry loop besides its deadline

int64_t DeadlineAfter(uint32_t timeoutMs) {
    return timeoutMs == InfiniteWait ? Forever : NowMs64() + timeoutMs;
}

int PollTimeout(int64_t deadline) {
    if (deadline == Forever) return -1;
    int64_t left = deadline - NowMs64();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

void SetModemLine(int fd, int line, bool raised) {
    ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &line); // a pty has no modem lines: ignored
}

std::string DeviceName(const TCommPort& port) {
    if (!port.DevicePath().empty()) return port.DevicePath();
    return "/dev/ttyS" + std::to_string(port.ComNumber() - 1);
}

TStep OpenDevice(const std::string& name, int& fd) {
    fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail("INVALID_HANDLE_VALUE");
    // One channel per device; TIOCEXCL alone would not keep out a process running as root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail("INVALID_HANDLE_VALUE");
    if (!isatty(fd)) return Fail("NOT IS FILE_TYPE_CHAR");
    return {};
}

bool StandardSpeed(uint32_t baudRate, speed_t& code) {
    static const struct {
        uint32_t Baud;
        speed_t Code;
    } Speeds[] = {{110, B110},       {150, B150},       {200, B200},       {300, B300},
                  {600, B600},       {1200, B1200},     {1800, B1800},     {2400, B2400},
                  {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                  {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
                  {500000, B500000}, {576000, B576000}, {921600, B921600}};
    for (const auto& s : Speeds)
        if (s.Baud == baudRate) {
            code = s.Code;
            return true;
        }
    return false;
}

tcflag_t ParityFlags(uint8_t parity) {
    static const tcflag_t Flags[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                     PARENB | CMSPAR}; // none, odd, even, mark, space
    return parity < 5 ? Flags[parity] : 0;
}

// Raw line settings from the port's fields; false when termios cannot express them.
bool MakeLineSettings(const TCommPort& port, struct termios& t) {
    static const tcflag_t Sizes[] = {CS5, CS6, CS7, CS8};
    if (port.DataBits() < 5 || port.DataBits() > 8) return false;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                   IXANY | INPCK | IGNPAR);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CLOCAL | CREAD | Sizes[port.DataBits() - 5] | ParityFlags(port.Parity());
    if (port.Parity() != 0) t.c_iflag |= INPCK;
    if (port.StopBits() != 0) t.c_cflag |= CSTOPB; // no 1.5 stop bits in termios: taken as 2
    // Hardware handshake is RTS/CTS only: termios has no DTR/DSR handshake.
    if (port.OutxCtsFlow()) t.c_cflag |= CRTSCTS;
    if (port.OutX()) t.c_iflag |= IXON;
    if (port.InX()) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t code = B38400; // stands in for a rate set by number below
    StandardSpeed(port.BaudRate(), code);
    // Input speed "as the output": a rate once set by number leaves its own input bits
    // behind, which cfsetspeed does not clear, and the line would receive at that rate.
    t.c_cflag &= ~CIBAUD;
    cfsetspeed(&t, code);
    return true;
}

bool SpeedMatches(uint32_t actual, uint32_t wanted) {
    uint64_t diff = actual > wanted ? actual - wanted : wanted - actual;
    return diff * 50 <= wanted; // within 2 %, what a UART tolerates
}

// The rate the device took, read by number through termios2; where that record is unknown
// (qemu-user has no TCGETS2) a standard rate is read back by its termios code instead.
bool SpeedTook(int fd, uint32_t baudRate) {
    uint32_t actual = LineSpeed(fd);
    if (actual != 0) return SpeedMatches(actual, baudRate);
    speed_t code;
    struct termios now {};
    return StandardSpeed(baudRate, code) && tcgetattr(fd, &now) == 0 && cfgetospeed(&now) == code;
}

// Unix98 pseudo-terminal slaves (majors 136..143): no wire, so no character framing.
bool IsPseudoTerminal(int fd) {
    struct stat s {};
    if (fstat(fd, &s) != 0 || !S_ISCHR(s.st_mode)) return false;
    return major(s.st_rdev) >= 136 && major(s.st_rdev) <= 143;
}

// The character framing as the device took it. A device that drops a part of it sends
// characters the slave cannot read, so that refuses the open; a pseudo-terminal reads
// back as 8 bits without parity whatever it was given, and carries any framing.
bool FramingTook(int fd, const struct termios& wanted) {
    struct termios now {};
    if (tcgetattr(fd, &now) != 0) return false;
    tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CREAD;
    if (IsPseudoTerminal(fd)) mask &= ~(CSIZE | PARENB);
    return (now.c_cflag & mask) == (wanted.c_cflag & mask);
}

TStep SetLineSettings(const TCommPort& port, int fd, TCommPortDevice& device) {
    if (tcgetattr(fd, &device.Timeouts) != 0) return Fail("GetCommState()");
    device.Dcb = device.Timeouts;
    if (!MakeLineSettings(port, device.Dcb)) return Fail("SetCommState()", EINVAL);
    // The C library reports EINVAL when it reads back framing bits that did not take,
    // but only when nothing else changed with them: the first open with parity passed
    // and every reopen failed. The read-back is judged here instead, the same each time.
    if (tcsetattr(fd, TCSANOW, &device.Dcb) != 0 && errno != EINVAL) return Fail("SetCommState()");
    if (!FramingTook(fd, device.Dcb)) return Fail("SetCommState()", EINVAL);
    speed_t code;
    if (!StandardSpeed(port.BaudRate(), code) && !SetLineSpeed(fd, port.BaudRate()))
        return Fail("SetCommState()");
    // tcsetattr succeeds when any part was taken: a rate the device cannot do shows here.
    if (!SpeedTook(fd, port.BaudRate())) return Fail("SetCommState()", EINVAL);
    return {};
}

TStep SetUpDevice(const TCommPort& port, int fd, TCommPortDevice& device) {
    TStep step = SetLineSettings(port, fd, device);
    if (step.Failed()) return step;
    if (tcflush(fd, TCIOFLUSH) != 0) return Fail("PurgeComm()");
    SetModemLine(fd, TIOCM_DTR, true);
    if (!port.OutxCtsFlow()) SetModemLine(fd, TIOCM_RTS, false); // else the kernel drives it
    ioctl(fd, TIOCCBRK);
    return {};
}

// The driver's RS-485 mode: it raises RTS itself while it sends, with no delays of its own.
TStep EnableRs485(int fd) {
    struct serial_rs485 rs485 {};
    rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    if (ioctl(fd, TIOCSRS485, &rs485) != 0)
        return Fail("TIOCSRS485: the device has no RS-485 mode");
    return {};
}

ssize_t ReadNow(int fd, uint8_t* buffer, size_t count) {
    for (int round = 0; round < MaxRounds; ++round) {
        ssize_t n = read(fd, buffer, count);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno != EINTR) return -1;
    }
    return -1;
}

TStep WaitWritable(int fd, int64_t deadline) {
    if (PollTimeout(deadline) == 0) return TStep{ETIMEDOUT, "Wait Timeout in Write()"};
    struct pollfd p {
        fd, POLLOUT, 0
    };
    int r = poll(&p, 1, PollTimeout(deadline));
    if (r < 0) return errno == EINTR ? TStep{} : Fail("Wait Failed in Write()");
    if (r == 0) return TStep{ETIMEDOUT, "Wait Timeout in Write()"};
    if (!(p.revents & POLLOUT)) return TStep{EIO, "Wait Failed in Write()"}; // hang-up, error
    return {};
}

// Writes size bytes, waiting for room in the driver's queue until the deadline.
TStep WriteAll(int fd, const uint8_t* bytes, size_t size, int64_t deadline, size_t& written) {
    for (int round = 0; written < size && round < MaxRounds; ++round) {
        ssize_t n = write(fd, bytes + written, size - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail("Error in Write()");
        TStep step = WaitWritable(fd, deadline);
        if (step.Failed()) return step;
    }
    return written < size ? TStep{ETIMEDOUT, "Wait Timeout in Write()"} : TStep{};
}

// tcdrain has no time-out: wait, bounded, for the driver's queue to run empty first;
// tcdrain then only waits for the last characters in the UART.
void DrainUntil(int fd, int64_t deadline) {
    for (int round = 0; round < MaxRounds; ++round) {
        int pending = 0;
        if (ioctl(fd, TIOCOUTQ, &pending) != 0) return;
        if (pending == 0) {
            tcdrain(fd);
            return;
        }
        if (PollTimeout(deadline) == 0) return;
        usleep(1000);
    }
}

TStep PollResult(const struct pollfd* p, uint32_t& events) {
    if (p[1].revents != 0) {
        events = 0;
        return TStep{ECANCELED, "Close Comm WaitEvents()"};
    }
    // The far end hung up or the device failed: an error, or the caller would spin.
    if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        events = 0;
        return TStep{EIO, "Wait Failed in WaitEvents()"};
    }
    if (p[0].revents & POLLIN) events |= EvRxChar;
    if (events == 0) return TStep{ETIMEDOUT, "Wait Timeout in WaitEvents()"};
    return {};
}

// POLLIN only: POLLOUT is always ready on a tty and would end every wait at once.
TStep WaitForEvents(int fd, int closeEvent, uint32_t mask, uint32_t timeoutMs,
                    std::atomic<bool>& txDone, uint32_t& events) {
    if ((mask & EvTxEmpty) && txDone.exchange(false)) {
        events = EvTxEmpty;
        timeoutMs = 0; // reported now, together with data already there
    }
    struct pollfd p[2] = {{(mask & EvRxChar) ? fd : -1, POLLIN, 0}, {closeEvent, POLLIN, 0}};
    int64_t deadline = DeadlineAfter(timeoutMs);
    for (int round = 0; round < MaxRounds; ++round) {
        int r = poll(p, 2, PollTimeout(deadline));
        if (r >= 0) return PollResult(p, events);
        if (errno != EINTR) return Fail("Wait Failed in WaitEvents()");
    }
    return Fail("Wait Failed in WaitEvents()", EINTR);
}

TCommStatus LineStatus(int fd) {
    TCommStatus status;
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) == 0) status.InQueue = static_cast<uint32_t>(count);
    count = 0;
    if (ioctl(fd, TIOCOUTQ, &count) == 0) status.OutQueue = static_cast<uint32_t>(count);
    return status;
}
} // namespace

bool TCommPort::DeviceOpen() {
    int fd = -1;
    TStep step = OpenDevice(DeviceName(*this), fd);
    if (!step.Failed()) step = SetUpDevice(*this, fd, *FDevice);
    if (!step.Failed() && FRs485) step = EnableRs485(fd);
    int closeEvent = step.Failed() ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (step.Failed()) Record(step.Code, step.Text);
    if (closeEvent < 0) { // a failed step, or no close event (nothing recorded then)
        if (fd >= 0) close(fd);
        return false;
    }
    FDevice->CloseEvent = closeEvent;
    FDevice->TxDone.store(false);
    FDevice->Handle.store(fd);
    return true;
}

bool TCommPort::Close() {
    if (!IsOpen()) return false;
    std::lock_guard<std::recursive_mutex> lock(FPortLock);
    int fd = FDevice->Handle.load();
    if (fd < 0) return false; // closed by another thread in the meantime
    uint64_t one = 1;
    ssize_t signalled = write(FDevice->CloseEvent, &one, sizeof one); // wakes the waiters
    (void)signalled; // cannot fail on our eventfd; the guard below orders them anyway
    TWriteGuard guard(FDevice->WaitGuard); // every waiter has left its poll
    SetModemLine(fd, TIOCM_RTS, false);
    SetModemLine(fd, TIOCM_DTR, false);
    close(fd); // releases the descriptor (and the flock) even when it reports an error
    close(FDevice->CloseEvent);
    FDevice->CloseEvent = TCommPortDevice::Closed;
    FDevice->TxDone.store(false);
    FDevice->Handle.store(TCommPortDevice::Closed);
    return true;
}

bool TCommPort::DeviceRead(uint32_t count, size_t& total) {
    int fd = FDevice->Handle.load();
    ssize_t n = -1;
    for (int attempt = 0; attempt < 2 && n < 0; ++attempt) {
        n = ReadNow(fd, FReadBuffer.get(), count);
        if (n < 0) Record(static_cast<uint32_t>(errno), "Error in Read()");
    }
    if (n < 0) return false;
    total = static_cast<size_t>(n);
    return true;
}

bool TCommPort::DeviceWrite(size_t size) {
    int fd = FDevice->Handle.load();
    if (FRtsToggle) SetModemLine(fd, TIOCM_RTS, true);
    int64_t deadline = DeadlineAfter(FTimeout);
    size_t written = 0;
    TStep step;
    for (int attempt = 0; attempt < 2; ++attempt) {
        step = WriteAll(fd, FWriteBuffer.get(), size, deadline, written);
        if (!step.Failed()) break;
        Record(step.Code, step.Text);
        if (written > 0 || step.Code == ETIMEDOUT) break;
    }
    if (step.Failed()) tcflush(fd, TCOFLUSH); // no half frame goes out later
    if (!step.Failed() && FRtsToggle) DrainUntil(fd, deadline);
    if (!step.Failed() && size != 0) FDevice->TxDone.store(true);
    if (FRtsToggle) SetModemLine(fd, TIOCM_RTS, false);
    return !step.Failed();
}

bool TCommPort::DeviceWait(uint32_t& events, uint32_t timeoutMs, TCommStatus* status,
                           TCommStep& failure) {
    int fd = FDevice->Handle.load();
    if (fd < 0) return false;          // closed while this wait took the guard
    if (FEventMask == 0) return false; // nothing to wait for; refused, nothing recorded
    // Without a status this is the frame transfer's wait (comm_port.h): input only.
    const uint32_t mask = status != nullptr ? FEventMask : FEventMask & EvRxChar;
    if (status == nullptr) FDevice->TxDone.store(false);
    failure = WaitForEvents(fd, FDevice->CloseEvent, mask, timeoutMs, FDevice->TxDone, events);
    if (status != nullptr) *status = LineStatus(fd);
    return !failure.Failed();
}

/*
 * Finds out why a serial device would not open by opening it once more and trying one step after
 * another, and builds this platform's device names and help words. The first step that fails
 * decides the answer; when none does, the line settings remain as the cause.
 */
#include "serial_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string OpenFailure(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
        return "no such device";
    case EACCES:
    case EPERM:
        return "no permission to open it (on Debian the user needs the dialout group: "
               "sudo adduser $USER dialout, then log in again)";
    case EBUSY:
        return "in use by another program (opened exclusively)";
    case ENXIO:
    case ENODEV:
        return "the device is not there (unplugged, or no such port on this machine)";
    default:
        return std::string(std::strerror(error)) + " (" + path + ")";
    }
}

} // namespace

std::string ProbeSerialDevice(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return OpenFailure(path, errno);
    // O_NONBLOCK keeps open from waiting for a modem's carrier signal, and O_NOCTTY keeps the port
    // from becoming the tool's controlling terminal.
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenFailure(path, errno);
    std::string reason;
    // The lock is tried without waiting, so another holder shows at once as EWOULDBLOCK.
    if (!isatty(fd))
        reason = "it is not a serial device";
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        reason = errno == EWOULDBLOCK ? "in use by another program (it holds the device's lock)"
                                      : OpenFailure(path, errno);
    else
        reason = "the device refuses the line settings";
    close(fd); // also drops the lock just taken
    return reason;
}

// These ports count from 0 on Linux: number 1 gives /dev/ttyS0.
std::string PortDevice(int number) {
    return "/dev/ttyS" + std::to_string(number - 1);
}

bool IsDevicePath(const std::string& target) {
    return target.rfind("/", 0) == 0;
}

std::string DeviceErrorText(int code) {
    return std::strerror(code);
}

const char* DeviceHelp() {
    return "  DEVICE                 for rtu/ascii: serial device path, e.g. /dev/ttyUSB0 or\n"
           "                         /dev/ttyS0; a plain number n means /dev/ttyS<n-1>\n";
}

const char* ExampleDevice() {
    return "/dev/ttyUSB0";
}

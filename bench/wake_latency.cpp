#include "wake_latency.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {
constexpr const char* Device = "/dev/cpu_dma_latency";
}

TWakeLatency::TWakeLatency() {
    FFd = open(Device, O_WRONLY | O_CLOEXEC);
    const int32_t microseconds = 0;
    if (FFd >= 0 && write(FFd, &microseconds, sizeof microseconds) == sizeof microseconds) return;
    FWhy = std::string(Device) + ": " + std::strerror(errno);
    if (FFd >= 0) close(FFd);
    FFd = -1;
}

// The kernel drops the request when the descriptor closes.
TWakeLatency::~TWakeLatency() {
    if (FFd >= 0) close(FFd);
}

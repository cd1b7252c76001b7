#include "stop.h"

#include <chrono>
#include <csignal>

namespace {
volatile std::sig_atomic_t Signalled = 0;
extern "C" void OnSignal(int) {
    Signalled = 1;
}

using TClock = std::chrono::steady_clock;
TClock::time_point Deadline = TClock::time_point::max();
} // namespace

void InstallStopHandlers(double durationSeconds) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (durationSeconds > 0)
        Deadline = TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                       std::chrono::duration<double>(durationSeconds));
}

bool StopRequested() {
    return Signalled || TClock::now() >= Deadline;
}

long MillisecondsLeft() {
    if (Deadline == TClock::time_point::max()) return 1L << 30;
    // Rounded up: a wait of 0 ms only once the deadline has passed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
    return left.count() < 0 ? 0 : static_cast<long>(left.count());
}

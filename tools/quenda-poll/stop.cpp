#include "stop.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
volatile std::sig_atomic_t Signalled = 0;
extern "C" void OnSignal(int) {
    // The first asks for a clean stop; a second one, while that stop still waits (for a
    // request's time-outs), ends the program at once.
    if (Signalled) _exit(130);
    Signalled = 1;
}

using TClock = std::chrono::steady_clock;
TClock::time_point Deadline = TClock::time_point::max();
// How long a clean stop may take past the --duration deadline.
constexpr auto StopGrace = std::chrono::milliseconds(500);

// Ends the program if it still runs StopGrace after the deadline: a request that waits
// out its time-outs cannot stretch --duration.
void WatchDeadline(double seconds) {
    std::this_thread::sleep_until(Deadline + StopGrace);
    std::fprintf(stderr,
                 "quenda-poll: stopped after --duration %g s while a request was still "
                 "waiting for its answer\n",
                 seconds);
    _exit(1);
}
} // namespace

void InstallStopHandlers(double durationSeconds) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    if (durationSeconds <= 0) return;
    Deadline = TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                   std::chrono::duration<double>(durationSeconds));
    std::thread(WatchDeadline, durationSeconds).detach();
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

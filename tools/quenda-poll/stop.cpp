#include "stop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "console.h"

namespace {
std::atomic<bool> Stopping{false};
bool QuietStop = false;
std::atomic<void (*)()> AbandonHook{nullptr};

// The first Ctrl-C, on a thread of its own: says so, and abandons what waits.
void OnInterrupt() {
    Stopping = true;
    if (!QuietStop) std::fprintf(stderr, "quenda-poll: stopping (Ctrl-C again ends at once)\n");
    if (void (*hook)() = AbandonHook.load()) hook();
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
    std::_Exit(1);
}
} // namespace

void InstallStopHandlers(double durationSeconds, bool quiet) {
    QuietStop = quiet;
    CatchInterrupts(OnInterrupt);
    if (durationSeconds <= 0) return;
    Deadline = TClock::now() + std::chrono::duration_cast<TClock::duration>(
                                   std::chrono::duration<double>(durationSeconds));
    std::thread(WatchDeadline, durationSeconds).detach();
}

void SetAbandonHook(void (*hook)()) {
    AbandonHook.store(hook);
}

bool StopRequested() {
    return Stopping || TClock::now() >= Deadline;
}

long MillisecondsLeft() {
    if (Deadline == TClock::time_point::max()) return 1L << 30;
    // Rounded up: a wait of 0 ms only once the deadline has passed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - TClock::now());
    return left.count() < 0 ? 0 : static_cast<long>(left.count());
}

#include "stop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
volatile std::sig_atomic_t Signalled = 0;
int SignalPipe[2] = {-1, -1}; // the handler's word to the watcher thread
std::atomic<void (*)()> AbandonHook{nullptr};

extern "C" void OnSignal(int) {
    // The first asks for a clean stop; a second one, while that stop still waits, ends
    // the program at once.
    if (Signalled) _exit(130);
    Signalled = 1;
    const char word = 's';
    ssize_t written = write(SignalPipe[1], &word, 1); // async-signal-safe, unlike the rest
    (void)written;
}

// Waits (blocked, no polling) for the first signal, says so, and abandons what waits.
void WatchSignals(bool quiet) {
    char word = 0;
    while (read(SignalPipe[0], &word, 1) < 0 && errno == EINTR) {
    }
    if (!quiet) std::fprintf(stderr, "quenda-poll: stopping (Ctrl-C again ends at once)\n");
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
    _exit(1);
}
} // namespace

void InstallStopHandlers(double durationSeconds, bool quiet) {
    if (pipe2(SignalPipe, O_CLOEXEC) == 0) std::thread(WatchSignals, quiet).detach();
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

void SetAbandonHook(void (*hook)()) {
    AbandonHook.store(hook);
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

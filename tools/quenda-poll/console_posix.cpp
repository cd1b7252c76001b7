#include "console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

namespace {
volatile std::sig_atomic_t Caught = 0;
int SignalPipe[2] = {-1, -1}; // the handler's word to the watcher thread

extern "C" void OnSignal(int) {
    if (Caught) _exit(130);
    Caught = 1;
    const char word = 's';
    ssize_t written = write(SignalPipe[1], &word, 1); // async-signal-safe, unlike the rest
    (void)written;
}

// Waits (blocked, no polling) for the first signal, then runs what it asks for.
void WatchSignals(void (*onFirst)()) {
    char word = 0;
    while (read(SignalPipe[0], &word, 1) < 0 && errno == EINTR) {
    }
    onFirst();
}
} // namespace

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO);
}

bool EnableCursorSequences() {
    return true; // every terminal the tool meets here speaks them
}

void CatchInterrupts(void (*onFirst)()) {
    if (pipe2(SignalPipe, O_CLOEXEC) == 0) std::thread(WatchSignals, onFirst).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#include "console.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING // older mingw-w64 headers lack it
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {
std::atomic<bool> Caught{false};
std::atomic<void (*)()> OnFirst{nullptr};

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// The system calls this on a thread of its own for each event, so the first one may take
// its time while a second one still ends the program at once.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (Caught.exchange(true)) std::_Exit(130);
        if (void (*first)() = OnFirst.load()) first();
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

bool StdoutIsTerminal() {
    return IsConsole(STD_OUTPUT_HANDLE);
}

bool StderrIsTerminal() {
    return IsConsole(STD_ERROR_HANDLE);
}

// Windows 10's console takes the sequences once asked to; older consoles refuse the mode.
bool EnableCursorSequences() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode(out, &mode) != 0 &&
           SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void CatchInterrupts(void (*onFirst)()) {
    OnFirst.store(onFirst);
    // A program started with Ctrl-C ignored (a new process group) takes it again.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

#pragma once

// Ctrl-C (SIGINT, or the console's Ctrl-C on Windows), SIGTERM (Ctrl-Break or the console
// window closing) and --duration end a run; each wait of the tool looks here. The first
// signal prints a "stopping" line (unless quiet) and calls the abandon hook, on a thread
// of its own, so that a request waiting for its answer can be ended at once. A second
// signal ends the program at once, and so does the deadline, shortly after it passed.
void InstallStopHandlers(double durationSeconds, bool quiet);
// What the first signal does beyond asking to stop; null for nothing.
void SetAbandonHook(void (*hook)());
bool StopRequested();
// Milliseconds left until the --duration deadline (a large number without one).
long MillisecondsLeft();

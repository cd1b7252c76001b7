#pragma once

// Ctrl-C (SIGINT), SIGTERM and --duration end a run; each wait of the tool looks here. A
// second Ctrl-C ends the program at once, and so does the deadline, shortly after it passed.
void InstallStopHandlers(double durationSeconds);
bool StopRequested();
// Milliseconds left until the --duration deadline (a large number without one).
long MillisecondsLeft();

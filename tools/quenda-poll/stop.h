#pragma once

// Ctrl-C (SIGINT), SIGTERM and --duration end a run; each wait of the tool looks here.
void InstallStopHandlers(double durationSeconds);
bool StopRequested();
// Milliseconds left until the --duration deadline (a large number without one).
long MillisecondsLeft();

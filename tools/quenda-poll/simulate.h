#pragma once
#include <string>

#include "poll_options.h"

// Starts quenda-sim in the background (on a free loopback port, or on a pseudo-terminal
// for rtu and ascii) and points options at it; "" or the reason it failed.
std::string StartSimulator(tagPollOptions& options);
// Ends the simulator started above, by its process id; waits a bounded time.
void StopSimulator();

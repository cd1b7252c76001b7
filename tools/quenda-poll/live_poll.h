#pragma once
#include <string>

#include "poll_options.h"

// Fills the item table with one cyclic item per register or bit of the target; "" or
// the complaint. Runs before the channel opens (the table is locked while open).
std::string AddPollItems(const tagPollOptions& options);
// Starts the channel on the open line and shows the values until Ctrl-C or --duration;
// stops the channel. Returns the exit status: 0 when the slave was on-line at the end.
int RunLivePoll(const tagPollOptions& options);

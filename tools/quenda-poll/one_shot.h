#pragma once
#include "poll_options.h"

// One read or write through the direct requests on an open channel; prints the values
// read (one "[address]: value" line each) or what was written. Returns the exit status.
int RunOneShotRead(const tagPollOptions& options);
int RunOneShotWrite(const tagPollOptions& options);

#pragma once
#include <cstdint>

#include "poll_options.h"

// One read or write through the direct requests on an open channel; prints the values
// read (one "[address]: value" line each) or what was written. Returns the exit status.
int RunOneShotRead(const tagPollOptions& options);
int RunOneShotWrite(const tagPollOptions& options);
// Function 22 at -r with --mask-write's masks; function 23: the values to --read-write's
// address, then the values of -r/-c/-T read in the same request.
int RunMaskWrite(const tagPollOptions& options);
int RunReadWrite(const tagPollOptions& options);
// Prints a request's code in words (or that Ctrl-C came first); the exit status 1.
int ReportFailure(const tagPollOptions& options, int32_t code);

#pragma once
#include "poll_options.h"

// What a slave says about itself, printed as names and values: -u (function 17, report
// slave id) and --identify (function 43/14, device identification). The exit status.
int RunReportSlaveId(const tagPollOptions& options);
int RunIdentify(const tagPollOptions& options);

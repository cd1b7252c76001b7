#pragma once
#include <string>

#include "code_text.h"
#include "poll_options.h"

// The one library channel the tool drives.
constexpr short PollChannel = 0;

// Hands the transport, line and request settings and the tool's channel options (exception
// answers, broadcasts, reconnection, cycle pauses) to the channel; "" or the complaint.
std::string ConfigureChannel(const tagPollOptions& options);
// Opens the channel and, for TCP, waits for the connection with a progress indication;
// "" once connected, otherwise the reason in words.
std::string OpenChannel(const tagPollOptions& options);
// The pause after a cycle that sent requests, so that a cycle starts every -l interval.
int32_t BusyPauseMs(const tagPollOptions& options);
// Stops and closes the channel, abandoning a request that waits for its answer (a no-op
// when it is neither started nor open); any thread may call it.
void CloseChannel();
// The request's settings and the channel's last exception answer, for DescribeCode.
tagCodeContext CodeContext(const tagPollOptions& options);
// "127.0.0.1 port 502" or "/dev/ttyUSB0 (RTU 19200 8E1)".
std::string DescribeTarget(const tagPollOptions& options);

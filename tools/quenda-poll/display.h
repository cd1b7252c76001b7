#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "poll_options.h"

// How a value stands as shown: the library's item state and what the tool knows beyond
// it. Stale: read before, but not confirmed now (the slave is off-line, or the last read
// failed). A value never read shows as "-".
enum class TShown { Valid, Stale, Unread, Failed };

// What the live poll shows at one moment.
struct tagSnapshot {
    double Seconds = 0;   // since polling started
    bool OnLine = false;  // the library's, or the slave answers with an exception
    bool Refused = false; // the error is an exception answer to this cycle's request
    int32_t ErrorCode = 0;
    int32_t ErrorCount = 0;
    int32_t CycleMs = 0;
    std::vector<int> Addresses;
    std::vector<std::string> Values;
    std::vector<TShown> States;
    std::vector<int> Slaves; // each value's slave
    // Each polled slave and its QUENDA_GetSlaveState, in the order of -a.
    std::vector<std::pair<int, int>> SlaveStates;
};

enum class TDisplayMode { Table, Plain, Csv };

// Table: redrawn in place on a terminal; Plain: one line per refresh; Csv: a header, then
// one row per refresh.
void RenderSnapshot(const tagPollOptions& options, const tagSnapshot& snapshot, TDisplayMode mode,
                    bool first);
// The error part of the status: "no error", "the slave refuses (1140): exception 2: ...",
// "error 1120: ..." or, on-line again, "last error 1120: ...".
std::string StatusText(const tagPollOptions& options, const tagSnapshot& snapshot);
const char* StateName(TShown state);
// A slave's state as QUENDA_GetSlaveState gives it, in words: "answers", "skipped", ...
const char* SlaveStateName(int state);

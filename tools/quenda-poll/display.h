#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "poll_options.h"

// How a value stands as shown: the library's item state and what the tool knows beyond
// it. Stale: read before, but not confirmed now (the slave is off-line, or the last read
// failed). A value never read shows as "-".
enum class TShown { Valid, Stale, Unread, Failed };

// What the live poll shows at one moment.
struct tagSnapshot {
    double Seconds = 0; // since polling started
    bool OnLine = false;
    int32_t ErrorCode = 0;
    int32_t ErrorCount = 0;
    int32_t CycleMs = 0;
    std::vector<int> Addresses;
    std::vector<std::string> Values;
    std::vector<TShown> States;
};

enum class TDisplayMode { Table, Plain, Csv };

// Table: redrawn in place on a terminal; Plain: one line per refresh; Csv: a header, then
// one row per refresh.
void RenderSnapshot(const tagPollOptions& options, const tagSnapshot& snapshot, TDisplayMode mode,
                    bool first);
const char* StateName(TShown state);

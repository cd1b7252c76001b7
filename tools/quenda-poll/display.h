#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "poll_options.h"

// What the live poll shows at one moment.
struct tagSnapshot {
    double Seconds = 0; // since polling started
    bool OnLine = false;
    int32_t ErrorCode = 0;
    int32_t ErrorCount = 0;
    int32_t CycleMs = 0;
    std::vector<int> Addresses;
    std::vector<std::string> Values;
    std::vector<int> States; // the library's item states, -1 unknown
};

enum class TDisplayMode { Table, Plain, Csv };

// Table: redrawn in place on a terminal; Plain: one line per refresh; Csv: a header, then
// one row per refresh.
void RenderSnapshot(const tagPollOptions& options, const tagSnapshot& snapshot, TDisplayMode mode,
                    bool first);
const char* StateName(int state);

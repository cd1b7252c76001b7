#include "channel/modbus_master.h"

namespace {
struct tagOptionRange {
    int32_t Lowest;
    int32_t Highest;
    int32_t Default;
};

// Indexed by option - 1, in TChannelOption's order.
constexpr tagOptionRange OptionRanges[OptionCount] = {
    {0, 1, 0},       // OptExceptions
    {0, 1, 0},       // OptBroadcast
    {0, 10000, 100}, // OptBroadcastDelay
    {0, 600000, 0},  // OptReconnect
    {0, 1000, 0},    // OptReconnectAfter
    {0, 60000, 1},   // OptBusyPause
    {0, 60000, 1},   // OptIdlePause
    {0, 1, 0},       // OptCloseAbandons
};

bool Known(int32_t option) {
    return option >= 1 && option <= OptionCount;
}
} // namespace

void TModbusMaster::ResetOptions() {
    for (int32_t i = 0; i < OptionCount; ++i)
        FOptions[i].store(OptionRanges[i].Default, std::memory_order_relaxed);
}

bool TModbusMaster::SetOption(int32_t option, int32_t value) {
    // The worker reads the options without a lock: they change only while it is away.
    if (!Known(option) || IsStarted()) return false;
    const tagOptionRange& range = OptionRanges[option - 1];
    if (value < range.Lowest || value > range.Highest) return false;
    FOptions[option - 1].store(value, std::memory_order_relaxed);
    return true;
}

int32_t TModbusMaster::GetOption(int32_t option) const {
    return Known(option) ? FOptions[option - 1].load(std::memory_order_relaxed) : -1;
}

#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/items.h"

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
    {0, 1, 0},       // OptWideAddresses
    {0, 1, 0},       // OptWordOrder
    {0, 1, 0},       // OptByteSwap
    {0, 1, 0},       // OptInputRegisterValues
    {0, 2, 0},       // OptTcpFraming
    {0, 1, 0},       // OptDirectWhileStarted
    {0, 1000, 0},    // OptSilentSkip
    {0, 1, 0},       // OptRs485
    {1, 16, 1},      // OptInFlight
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
    if (option == OptWideAddresses) return SetAddressRule(value);
    FOptions[option - 1].store(value, std::memory_order_relaxed);
    return true;
}

// The items were checked under the rule they were defined with, so the rule changes only
// while there are none; with the table's lock held, no definition slips in between.
bool TModbusMaster::SetAddressRule(int32_t value) {
    TWriteGuard guard(*FLock);
    if (!FItems->empty() && Option(OptWideAddresses) != value) return false;
    FOptions[OptWideAddresses - 1].store(value, std::memory_order_relaxed);
    return true;
}

int32_t TModbusMaster::AddressArgument(int32_t address) const {
    const bool wide = Option(OptWideAddresses) != 0;
    return wide && address >= INT16_MIN && address < 0 ? address + 65536 : address;
}

int32_t TModbusMaster::GetOption(int32_t option) const {
    return Known(option) ? FOptions[option - 1].load(std::memory_order_relaxed) : -1;
}

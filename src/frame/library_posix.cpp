#include "channel/modbus_master.h"
#include "frame/channel_table.h"

namespace {
// Built at load, channel 0 first; destroyed at unload, channel 254 first. Never resized,
// so the exports read it without a lock.
TModbusMaster* ChannelTable = nullptr;

// Unloading waits for every started channel's worker: a worker must not run code that
// is being unmapped.
__attribute__((constructor)) void LibraryLoad() {
    // A channel that cannot be built leaves the table empty: every export then refuses.
    try {
        ChannelTable = new TModbusMaster[ChannelCount];
    } catch (...) {
        ChannelTable = nullptr;
    }
}

__attribute__((destructor)) void LibraryUnload() {
    // Every worker is asked first, so that they finish their blocks side by side instead
    // of one after the other.
    if (ChannelTable != nullptr)
        for (int i = 0; i < ChannelCount; ++i)
            ChannelTable[i].RequestStop();
    delete[] ChannelTable;
    ChannelTable = nullptr;
}
} // namespace

TModbusMaster* ChannelAt(int16_t channel) {
    if (channel < 0 || channel >= ChannelCount || ChannelTable == nullptr) return nullptr;
    return &ChannelTable[channel];
}

#pragma once
#include <string>

#include "channel/modbus_master.h"
#include "frame/channel_table.h"

// Runs op on the channel, or returns failure for a refused channel number. Nothing thrown
// below an export escapes it: a failure becomes the export's failure value.
template <typename R, typename Op> R OnChannel(int16_t channel, R failure, Op op) {
    TModbusMaster* master = ChannelAt(channel);
    if (master == nullptr) return failure;
    try {
        return static_cast<R>(op(*master));
    } catch (...) {
        return failure;
    }
}

// The item edits are refused while the channel is started, before the edit runs.
template <typename R, typename Op> R OnStoppedChannel(int16_t channel, R failure, Op op) {
    return OnChannel(channel, failure, [&](TModbusMaster& m) -> R {
        return m.IsStarted() ? failure : static_cast<R>(op(m));
    });
}

inline uint8_t AsBool(bool value) {
    return value ? 1 : 0;
}

// A host's zero-terminated text; null is taken as empty.
inline std::string TextOrEmpty(const char* text) {
    return text ? std::string(text) : std::string();
}

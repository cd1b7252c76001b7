#pragma once
#include <cstdint>

class TModbusMaster;

constexpr int ChannelCount = 255;

// The channel with this number, or null when the number is outside 0..ChannelCount-1 (or
// the table could not be built at load).
TModbusMaster* ChannelAt(int16_t channel);

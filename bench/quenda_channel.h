#pragma once
#include <cstdint>
#include <vector>

#include "bench_master.h"

// Helpers that set up a library channel through the public exports, as a host does.
// Settings for line with the given pause after each block and one attempt per request.
bool QuendaConfigure(int16_t channel, const tagBenchLine& line, int32_t retryDelay);
// Opens and waits (bounded) until the line is up; a TCP connection comes up asynchronously.
bool QuendaOpen(int16_t channel);
// Adds count cyclic holding registers of slave from 1-based address first on every page.
bool QuendaAddRegisters(int16_t channel, int16_t slave, int16_t first, int16_t count);
// Stops, closes and empties the channel.
void QuendaRelease(int16_t channel);

// A value for TQuendaOption that leaves the option as it is (every option is >= 0).
constexpr int32_t KeepOption = -1;

// Sets a channel option on channels 0..count-1 for the guard's life and then puts back the
// values it found, so that later rows run with the defaults. Options are refused while a
// channel is started: set them before StartComm, and stop the channels before the guard ends.
class TQuendaOption {
public:
    TQuendaOption(int16_t count, int32_t option, int32_t value);
    ~TQuendaOption();
    TQuendaOption(const TQuendaOption&) = delete;
    TQuendaOption& operator=(const TQuendaOption&) = delete;

    // Whether every channel stored the value.
    bool Stored() const { return FStored; }

private:
    int32_t FOption;
    std::vector<int32_t> FSaved;
    bool FStored = true;
};

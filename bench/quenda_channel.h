#pragma once
#include <cstdint>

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

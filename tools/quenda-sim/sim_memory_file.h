#pragma once
#include <string>

#include "sim_memory.h"

// Applies the presets of a --memory file to memory: one run per line,
// "AREA ADDRESS VALUE...", AREA coils|discrete|holding|input (or mbpoll's 0|1|4|3),
// 1-based addresses, values decimal or 0x hex (registers also -32768..-1), # comments.
// "" or the reason, with the line number.
std::string LoadMemoryFile(const std::string& path, TSimMemory& memory);

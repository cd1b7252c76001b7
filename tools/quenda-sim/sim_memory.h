#pragma once
#include <cstdint>
#include <vector>

// The simulated slave's four data areas, 65536 of each (every wire address 0..65535),
// indexed by 1-based address - 1.
// Addresses 1..3 of both register areas and 1..8 of both bit areas move while the slave
// is animated; addresses 11..16 hold fixed typed values; the rest a simple pattern.
struct TSimMemory {
    static constexpr int AreaSize = 65536;
    std::vector<uint8_t> Coils = std::vector<uint8_t>(AreaSize);
    std::vector<uint8_t> Inputs = std::vector<uint8_t>(AreaSize);
    std::vector<uint16_t> Holding = std::vector<uint16_t>(AreaSize);
    std::vector<uint16_t> InputRegisters = std::vector<uint16_t>(AreaSize);

    TSimMemory();
    // Moves the live values to where they stand elapsedMs after the start.
    void Animate(int64_t elapsedMs);
};

// Stores value's bit pattern over words[first..first+n), the least significant 16 bits at
// the lowest address, as the library's typed values expect.
void StoreFloat(std::vector<uint16_t>& words, int first, float value);
void StoreDouble(std::vector<uint16_t>& words, int first, double value);

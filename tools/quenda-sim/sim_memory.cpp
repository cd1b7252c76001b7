#include "sim_memory.h"

#include <cmath>
#include <cstring>

#include "sim_value_presets.h"

namespace {
constexpr float FixedFloat = 3.14159274f;         // at 11..12
constexpr double FixedDouble = 2.718281828459045; // at 13..16
constexpr double Pi = 3.14159265358979323846;
} // namespace

void StoreFloat(std::vector<uint16_t>& words, int first, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreOrdered(words, first, bits, 2, false, false);
}

void StoreDouble(std::vector<uint16_t>& words, int first, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    StoreOrdered(words, first, bits, 4, false, false);
}

TSimMemory::TSimMemory() {
    for (int a = 1; a <= AreaSize; ++a) {
        Coils[a - 1] = a % 3 == 0;
        Inputs[a - 1] = a % 2 == 1;
        // Both wrap past 65535: register 65536 holds 0.
        Holding[a - 1] = static_cast<uint16_t>(a);
        InputRegisters[a - 1] = static_cast<uint16_t>(10000 + a);
    }
    for (auto* area : {&Holding, &InputRegisters}) {
        for (int a = 1; a <= 3; ++a)
            (*area)[a - 1] = 0;
        StoreFloat(*area, 11, FixedFloat);
        StoreDouble(*area, 13, FixedDouble);
    }
}

void TSimMemory::Animate(int64_t elapsedMs) {
    // A counter that ticks ten times a second and a sine of period 10 s, amplitude 100.
    auto counter = static_cast<uint16_t>(elapsedMs / 100);
    auto sine =
        static_cast<float>(100.0 * std::sin(2.0 * Pi * static_cast<double>(elapsedMs) / 10000.0));
    for (auto* area : {&Holding, &InputRegisters}) {
        (*area)[0] = counter;
        StoreFloat(*area, 2, sine);
    }
    // A walking coil every half second; the first eight inputs toggle every second.
    int walking = static_cast<int>((elapsedMs / 500) % 8);
    bool toggled = (elapsedMs / 1000) % 2 == 1;
    for (int i = 0; i < 8; ++i) {
        Coils[i] = i == walking;
        Inputs[i] = ((i + 1) % 2 == 1) != toggled;
    }
}

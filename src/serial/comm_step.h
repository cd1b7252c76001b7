#pragma once
#include <cstdint>

// One step of a port operation that may fail: the code and the fixed text to record;
// no text = success. Each platform fills the code from its own error number.
struct TCommStep {
    uint32_t Code = 0;
    const char* Text = nullptr;
    bool Failed() const { return Text != nullptr; }
};

#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

// Takes the fuzzer's bytes from the front: settings first, then the payload.
class TFuzzInput {
public:
    TFuzzInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    int Word() { return Byte() << 8 | Byte(); }
    std::string Take(size_t count) {
        count = std::min(count, FSize - FPos);
        std::string s(reinterpret_cast<const char*>(FData + FPos), count);
        FPos += count;
        return s;
    }
    std::string Rest() { return Take(FSize - FPos); }
    bool Empty() const { return FPos >= FSize; }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// Stops the fuzzer with a crash when a property does not hold.
inline void Require(bool condition) {
    if (!condition) __builtin_trap();
}

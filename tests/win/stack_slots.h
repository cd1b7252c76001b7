#pragma once
// Calls an export the way a host in any language does: each argument in one 32-bit stack
// slot (a double in two), pushed right to left, the callee removing them (stdcall).
#include <cstdint>
#include <initializer_list>
#include <vector>

struct TSlotCall {
    uint32_t Result;   // eax as the export left it
    int32_t StackLeft; // bytes the export left on the stack (0: it removed exactly its slots)
};

TSlotCall CallSlots(const void* function, const std::vector<uint32_t>& slots);

// The two slots of a double, low word first (its place on the stack).
inline void PushDouble(std::vector<uint32_t>& slots, double value) {
    uint32_t words[2];
    static_assert(sizeof words == sizeof value, "a double is two slots");
    __builtin_memcpy(words, &value, sizeof value);
    slots.push_back(words[0]);
    slots.push_back(words[1]);
}

inline uint32_t FloatSlot(float value) {
    uint32_t word;
    __builtin_memcpy(&word, &value, sizeof word);
    return word;
}

inline uint32_t PointerSlot(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

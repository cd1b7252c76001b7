#include <cstring>

#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/items.h"

namespace {
constexpr int32_t MaxRunItems = 4;

// The items index..index+count-1; a value of several registers needs holding registers
// at consecutive addresses. Page, slave and access do not matter.
bool GatherRun(const TItemList& list, int32_t index, int32_t count, tagMBusItem** items) {
    if (index < 0 || index > static_cast<int32_t>(list.size()) - count) return false;
    for (int32_t k = 0; k < count; ++k) {
        items[k] = list[index + k].get();
        if (count == 1) break;
        if (items[k]->Area != AreaHoldingRegisters) return false;
        if (k > 0 && items[k]->Address != items[k - 1]->Address + 1) return false;
    }
    return true;
}

// The lowest address holds the least significant 16 bits. All words are loaded under one
// acquisition of the shared side, and the worker stores a block under the exclusive side,
// so a value never mixes two answers of one block.
bool LoadRun(TRwLock& lock, const TItemList& list, int32_t index, int32_t count,
             uint64_t& pattern) {
    TReadGuard guard(lock);
    tagMBusItem* items[MaxRunItems];
    if (!GatherRun(list, index, count, items)) return false;
    pattern = 0;
    for (int32_t k = 0; k < count; ++k) {
        uint64_t word = static_cast<uint32_t>(items[k]->Value.load(std::memory_order_relaxed));
        pattern |= (word & 0xFFFF) << (16 * k);
    }
    return true;
}

// All items of the value become pending in one step, so the write pass never sends half
// of it; a value still pending is replaced.
bool StoreRun(TRwLock& lock, TItemList& list, int32_t index, int32_t count,
              const int32_t* writeValues) {
    TWriteGuard guard(lock);
    tagMBusItem* items[MaxRunItems];
    if (!GatherRun(list, index, count, items)) return false;
    for (int32_t k = 0; k < count; ++k) {
        items[k]->WriteValue = writeValues[k];
        items[k]->State.store(StateWritePending, std::memory_order_relaxed);
    }
    return true;
}

// Word k of the pattern, sign-extended from 16 bits as WriteValue holds it.
void SplitPattern(uint64_t pattern, int32_t count, int32_t* words) {
    for (int32_t k = 0; k < count; ++k)
        words[k] = static_cast<int16_t>(static_cast<uint16_t>(pattern >> (16 * k)));
}
} // namespace

bool TModbusMaster::GetBooleanValue(int32_t index, uint8_t* value) const {
    uint64_t pattern = 0;
    if (value == nullptr || !LoadRun(*FLock, *FItems, index, 1, pattern)) return false;
    *value = pattern != 0 ? 1 : 0;
    return true;
}

bool TModbusMaster::SetBooleanValue(int32_t index, uint8_t value) {
    int32_t word = value != 0 ? 255 : 0;
    return StoreRun(*FLock, *FItems, index, 1, &word);
}

bool TModbusMaster::GetDecimalValue(int32_t index, uint16_t* value) const {
    uint64_t pattern = 0;
    if (value == nullptr || !LoadRun(*FLock, *FItems, index, 1, pattern)) return false;
    *value = static_cast<uint16_t>(pattern);
    return true;
}

bool TModbusMaster::SetDecimalValue(int32_t index, uint16_t value) {
    int32_t word = value; // zero-extended: on a coil every value but 0 switches it on
    return StoreRun(*FLock, *FItems, index, 1, &word);
}

bool TModbusMaster::GetIntegerValue(int32_t index, int16_t* value) const {
    uint64_t pattern = 0;
    if (value == nullptr || !LoadRun(*FLock, *FItems, index, 1, pattern)) return false;
    *value = static_cast<int16_t>(static_cast<uint16_t>(pattern));
    return true;
}

bool TModbusMaster::SetIntegerValue(int32_t index, int16_t value) {
    int32_t word = value; // sign-extended: on a coil 0 and below switch it off
    return StoreRun(*FLock, *FItems, index, 1, &word);
}

bool TModbusMaster::GetFloatValue(int32_t index, float* value) const {
    uint64_t pattern = 0;
    if (value == nullptr || !LoadRun(*FLock, *FItems, index, 2, pattern)) return false;
    uint32_t bits = static_cast<uint32_t>(pattern);
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool TModbusMaster::SetFloatValue(int32_t index, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    int32_t words[2];
    SplitPattern(bits, 2, words);
    return StoreRun(*FLock, *FItems, index, 2, words);
}

bool TModbusMaster::GetDoubleValue(int32_t index, double* value) const {
    uint64_t pattern = 0;
    if (value == nullptr || !LoadRun(*FLock, *FItems, index, 4, pattern)) return false;
    std::memcpy(value, &pattern, sizeof pattern);
    return true;
}

bool TModbusMaster::SetDoubleValue(int32_t index, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    int32_t words[4];
    SplitPattern(bits, 4, words);
    return StoreRun(*FLock, *FItems, index, 4, words);
}

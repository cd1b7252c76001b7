#include <cstring>
#include <type_traits>

#include "channel/modbus_master.h"
#include "polling/value_runs.h"

namespace {
constexpr int32_t MaxValueWords = 4;

// The words of a value in address order, joined into its bit pattern: as written the lowest
// address holds the least significant 16 bits; the channel's order may put them the other
// way round and swap the bytes of each register.
uint64_t JoinWords(const uint16_t* words, int32_t count, const tagValueOrder& order) {
    uint64_t pattern = 0;
    for (int32_t k = 0; k < count; ++k) {
        const uint16_t word = order.ByteSwap ? SwapBytes(words[k]) : words[k];
        const int32_t place = order.MostSignificantFirst ? count - 1 - k : k;
        pattern |= static_cast<uint64_t>(word) << (16 * place);
    }
    return pattern;
}

// The other way: the write value of the item at each address, sign-extended from 16 bits
// as WriteValue holds it.
void SplitPattern(uint64_t pattern, int32_t count, const tagValueOrder& order,
                  int32_t* writeValues) {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t place = order.MostSignificantFirst ? count - 1 - k : k;
        uint16_t word = static_cast<uint16_t>(pattern >> (16 * place));
        if (order.ByteSwap) word = SwapBytes(word);
        writeValues[k] = static_cast<int16_t>(word);
    }
}

// A value of 32 or 64 bits (a float, a double or an integer) over 2 or 4 registers.
template <typename T>
bool LoadValue(TRwLock& lock, const TItemList& list, const tagValueOrder& order, int32_t index,
               T* value) {
    static_assert(std::is_arithmetic<T>::value && (sizeof(T) == 4 || sizeof(T) == 8), "width");
    constexpr int32_t count = sizeof(T) / 2;
    uint16_t words[MaxValueWords];
    if (value == nullptr || !LoadWords(lock, list, index, count, order.GetterAreas, words))
        return false;
    const uint64_t pattern = JoinWords(words, count, order);
    if (sizeof(T) == 4) {
        const uint32_t bits = static_cast<uint32_t>(pattern);
        std::memcpy(value, &bits, sizeof(T));
    } else {
        std::memcpy(value, &pattern, sizeof(T));
    }
    return true;
}

template <typename T>
bool StoreValue(TRwLock& lock, TItemList& list, const tagValueOrder& order, int32_t index,
                T value) {
    static_assert(std::is_arithmetic<T>::value && (sizeof(T) == 4 || sizeof(T) == 8), "width");
    constexpr int32_t count = sizeof(T) / 2;
    uint64_t pattern = 0;
    if (sizeof(T) == 4) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        pattern = bits;
    } else {
        std::memcpy(&pattern, &value, sizeof(T));
    }
    int32_t writeValues[MaxValueWords];
    SplitPattern(pattern, count, order, writeValues);
    return StoreWords(lock, list, index, count, TRunAreas::Holding, writeValues);
}

// The 16-bit views of one item, in any area, untouched by the order options.
bool LoadSingle(TRwLock& lock, const TItemList& list, int32_t index, uint16_t& word) {
    return LoadWords(lock, list, index, 1, TRunAreas::Any, &word);
}

bool StoreSingle(TRwLock& lock, TItemList& list, int32_t index, int32_t writeValue) {
    return StoreWords(lock, list, index, 1, TRunAreas::Any, &writeValue);
}
} // namespace

bool TModbusMaster::GetBooleanValue(int32_t index, uint8_t* value) const {
    uint16_t word = 0;
    if (value == nullptr || !LoadSingle(*FLock, *FItems, index, word)) return false;
    *value = word != 0 ? 1 : 0;
    return true;
}

bool TModbusMaster::SetBooleanValue(int32_t index, uint8_t value) {
    return StoreSingle(*FLock, *FItems, index, value != 0 ? 255 : 0);
}

bool TModbusMaster::GetDecimalValue(int32_t index, uint16_t* value) const {
    uint16_t word = 0;
    if (value == nullptr || !LoadSingle(*FLock, *FItems, index, word)) return false;
    *value = word;
    return true;
}

bool TModbusMaster::SetDecimalValue(int32_t index, uint16_t value) {
    // Zero-extended: on a coil every value but 0 switches it on.
    return StoreSingle(*FLock, *FItems, index, value);
}

bool TModbusMaster::GetIntegerValue(int32_t index, int16_t* value) const {
    uint16_t word = 0;
    if (value == nullptr || !LoadSingle(*FLock, *FItems, index, word)) return false;
    *value = static_cast<int16_t>(word);
    return true;
}

bool TModbusMaster::SetIntegerValue(int32_t index, int16_t value) {
    // Sign-extended: on a coil 0 and below switch it off.
    return StoreSingle(*FLock, *FItems, index, value);
}

bool TModbusMaster::GetFloatValue(int32_t index, float* value) const {
    return LoadValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::SetFloatValue(int32_t index, float value) {
    return StoreValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::GetDoubleValue(int32_t index, double* value) const {
    return LoadValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::SetDoubleValue(int32_t index, double value) {
    return StoreValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::GetInt32Value(int32_t index, int32_t* value) const {
    return LoadValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::SetInt32Value(int32_t index, int32_t value) {
    return StoreValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::GetUInt32Value(int32_t index, uint32_t* value) const {
    return LoadValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::SetUInt32Value(int32_t index, uint32_t value) {
    return StoreValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::GetInt64Value(int32_t index, int64_t* value) const {
    return LoadValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::SetInt64Value(int32_t index, int64_t value) {
    return StoreValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::GetUInt64Value(int32_t index, uint64_t* value) const {
    return LoadValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

bool TModbusMaster::SetUInt64Value(int32_t index, uint64_t value) {
    return StoreValue(*FLock, *FItems, ValueOrder(*this), index, value);
}

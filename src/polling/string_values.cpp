#include <cstring>
#include <vector>

#include "channel/modbus_master.h"
#include "polling/value_runs.h"

// Two characters a register, the first in the high byte (the low one with OptByteSwap); the
// word order plays no part. Read up to the first zero character, written padded with zeros.
namespace {
char CharacterAt(const std::vector<uint16_t>& words, size_t k, bool byteSwap) {
    const uint16_t word = byteSwap ? SwapBytes(words[k / 2]) : words[k / 2];
    return static_cast<char>(k % 2 == 0 ? word >> 8 : word & 0xFF);
}
} // namespace

bool TModbusMaster::GetStringValue(int32_t index, int32_t count, char* text, int32_t size) const {
    if (text == nullptr || count < 1 || size < 1 || (size - 1) / 2 < count) return false;
    const tagValueOrder order = ValueOrder(*this);
    std::vector<uint16_t> words(static_cast<size_t>(count));
    if (!LoadWords(*FLock, *FItems, index, count, order.GetterAreas, words.data())) return false;
    size_t length = 0;
    while (length < 2 * words.size()) {
        const char c = CharacterAt(words, length, order.ByteSwap);
        if (c == '\0') break;
        text[length++] = c;
    }
    text[length] = '\0';
    return true;
}

// A text longer than the registers hold is refused: cut short, it would be lost unseen.
bool TModbusMaster::SetStringValue(int32_t index, int32_t count, const char* text) {
    if (text == nullptr || count < 1) return false;
    const size_t length = std::strlen(text);
    if (length > 2 * static_cast<size_t>(count)) return false;
    const bool byteSwap = ValueOrder(*this).ByteSwap;
    std::vector<int32_t> writeValues(static_cast<size_t>(count));
    for (size_t k = 0; k < writeValues.size(); ++k) {
        const auto high = static_cast<uint8_t>(2 * k < length ? text[2 * k] : 0);
        const auto low = static_cast<uint8_t>(2 * k + 1 < length ? text[2 * k + 1] : 0);
        uint16_t word = static_cast<uint16_t>(high << 8 | low);
        if (byteSwap) word = SwapBytes(word);
        writeValues[k] = static_cast<int16_t>(word);
    }
    return StoreWords(*FLock, *FItems, index, count, TRunAreas::Holding, writeValues.data());
}

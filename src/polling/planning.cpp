#include "channel/modbus_master.h"
#include "polling/items.h"
#include "protocol/codecs.h"

namespace {
constexpr int32_t MaxBlockAddresses = 123;

bool Taken(const tagMBusItem& item, bool write) {
    int32_t state = item.State.load(std::memory_order_relaxed);
    switch (item.Access) {
    case AccessRefresh:
        return write ? state == StateWritePending : state == StateUnread;
    case AccessCyclic:
        return write ? state == StateWritePending : state != StateWritePending;
    default:
        return false;
    }
}

bool Breaks(const tagMBusItem& previous, const tagMBusItem& item, const tagMBusValRW& block,
            bool interrupted) {
    return interrupted || item.Page != previous.Page || item.Slave != previous.Slave ||
           item.Area != previous.Area || item.Address != previous.Address + 1 ||
           block.LastAddress - block.FirstAddress + 1 >= MaxBlockAddresses;
}

// Coils go out as a bit field: 2 bytes per begun group of 16, low byte first, so the
// length is the byte count of function 15 rounded up to even. A lone coil keeps the
// single-coil form FF 00 / 00 00.
void AddCoil(tagMBusValRW& block, int32_t member, bool on, uint16_t& accumulator) {
    if (member == 0) {
        block.Data.assign(on ? "\xFF\x00" : "\x00\x00", 2);
        accumulator = on ? 1 : 0;
        return;
    }
    uint8_t bit = static_cast<uint8_t>(member % 16);
    if (bit == 0) accumulator = 0;
    if (on) accumulator = static_cast<uint16_t>(SetBit(accumulator, bit));
    size_t offset = 2 * static_cast<size_t>(member / 16);
    if (block.Data.size() < offset + 2) block.Data.resize(offset + 2);
    block.Data[offset] = static_cast<char>(accumulator & 0xFF);
    block.Data[offset + 1] = static_cast<char>(accumulator >> 8);
}

void AddWriteData(tagMBusValRW& block, const tagMBusItem& item, uint16_t& accumulator) {
    int32_t member = static_cast<int32_t>(block.Members.size()) - 1;
    if (item.Area == AreaCoils) {
        AddCoil(block, member, item.WriteValue > 0, accumulator);
    } else if (item.Area == AreaHoldingRegisters) {
        if (member == 0) block.Data.clear();
        block.Data += WordToBytes(item.WriteValue & 0xFFFF);
    }
}
} // namespace

int32_t TModbusMaster::PlanReadBlock(int32_t position, int32_t last, bool usePageIndex) {
    return PlanBlock(false, position, last, usePageIndex);
}

int32_t TModbusMaster::PlanWriteBlock(int32_t position, int32_t last, bool usePageIndex) {
    return PlanBlock(true, position, last, usePageIndex);
}

// Walks from position to last and fills FBlock with the first run of taken items that
// share page, slave and area at consecutive addresses; returns where the next run begins.
// FBlock starts empty whoever calls, so a planning never extends an earlier block.
int32_t TModbusMaster::PlanBlock(bool write, int32_t position, int32_t last, bool usePageIndex) {
    // Reset in place: the data and member buffers keep their capacity from block to block.
    FBlock->FirstAddress = FBlock->LastAddress = FBlock->FirstItem = -1;
    FBlock->Data.clear();
    FBlock->Members.clear();
    if (position < 0 || position > last || last >= static_cast<int32_t>(FItems->size())) return -1;
    const tagMBusItem* previous = nullptr;
    bool interrupted = false;
    uint16_t accumulator = 0;
    for (int32_t p = position; p <= last; ++p) {
        int32_t index = MapPosition(p, usePageIndex);
        if (index < 0) return -1;
        const tagMBusItem& item = *(*FItems)[index];
        if (!Taken(item, write)) {
            if (previous != nullptr) interrupted = true;
            continue;
        }
        if (previous == nullptr) {
            FBlock->FirstItem = index;
            FBlock->FirstAddress = item.Address;
        } else if (Breaks(*previous, item, *FBlock, interrupted)) {
            return p;
        }
        FBlock->LastAddress = item.Address;
        FBlock->Members.push_back(index);
        if (write) AddWriteData(*FBlock, item, accumulator);
        previous = &item;
    }
    return -1;
}

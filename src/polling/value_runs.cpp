#include "polling/value_runs.h"

#include "channel/modbus_master.h"
#include "platform/rw_lock.h"

namespace {
bool RunOk(const TItemList& list, int32_t index, int32_t count, TRunAreas areas) {
    if (count < 1 || index < 0 || index > static_cast<int32_t>(list.size()) - count) return false;
    if (areas == TRunAreas::Any) return true;
    const int32_t area = list[index]->Area;
    const bool inputOk = areas == TRunAreas::Registers && area == AreaInputRegisters;
    if (area != AreaHoldingRegisters && !inputOk) return false;
    for (int32_t k = 1; k < count; ++k) {
        const tagMBusItem& item = *list[index + k];
        if (item.Area != area || item.Address != list[index + k - 1]->Address + 1) return false;
    }
    return true;
}
} // namespace

tagValueOrder ValueOrder(const TModbusMaster& master) {
    return {master.Option(OptWordOrder) != 0, master.Option(OptByteSwap) != 0,
            master.Option(OptInputRegisterValues) != 0 ? TRunAreas::Registers : TRunAreas::Holding};
}

bool LoadWords(TRwLock& lock, const TItemList& list, int32_t index, int32_t count, TRunAreas areas,
               uint16_t* words) {
    TReadGuard guard(lock);
    if (!RunOk(list, index, count, areas)) return false;
    for (int32_t k = 0; k < count; ++k)
        words[k] = static_cast<uint16_t>(list[index + k]->Value.load(std::memory_order_relaxed));
    return true;
}

bool StoreWords(TRwLock& lock, TItemList& list, int32_t index, int32_t count, TRunAreas areas,
                const int32_t* writeValues) {
    TWriteGuard guard(lock);
    if (!RunOk(list, index, count, areas)) return false;
    for (int32_t k = 0; k < count; ++k) {
        tagMBusItem& item = *list[index + k];
        item.WriteValue = writeValues[k];
        item.State.store(StateWritePending, std::memory_order_relaxed);
    }
    return true;
}

#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/items.h"

namespace {
bool OnPage(const tagMBusItem& item, int32_t page) {
    return item.Page == 0 || item.Page == page;
}
} // namespace

// Runs on the worker. FActivePage is read once, so a switch made meanwhile is seen by the
// next cycle. The shared side is held although edits are refused while the worker exists:
// an edit that another host thread began just before the start must end first.
void TModbusMaster::BuildPageIndex() {
    TBlockGuard shared(*FLock);
    int32_t page = FActivePage.load(std::memory_order_relaxed);
    if (page == FPreparedPage.load(std::memory_order_relaxed)) return;
    FPreparedPage.store(page, std::memory_order_relaxed);
    int32_t count = 0;
    for (const auto& item : *FItems)
        if (OnPage(*item, page)) ++count;
    FPageItems.reset(count > 0 ? new int32_t[count] : nullptr);
    FPageItemCount = count;
    int32_t stored = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(FItems->size()) && stored < count; ++i)
        if (OnPage(*(*FItems)[i], page)) FPageItems[stored++] = i;
}

// The list index that a planner's position stands for, or -1 for an unusable position.
int32_t TModbusMaster::MapPosition(int32_t position, bool usePageIndex) const {
    int32_t index = position;
    if (usePageIndex) {
        // Until the first build the index holds nothing that may be read.
        if (FPreparedPage.load(std::memory_order_relaxed) < 0) return -1;
        if (position < 0 || position >= FPageItemCount) return -1;
        index = FPageItems[position];
    }
    return ItemAt(index) != nullptr ? index : -1;
}

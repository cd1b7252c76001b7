#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/items.h"

namespace {
bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// With OptWideAddresses the whole 16-bit range: addresses up to 65535 and unit ids up to
// 255 (the request refuses those above 247 on a serial line).
bool ValidDefinition(const TModbusMaster& master, int32_t page, int32_t slave, int32_t area,
                     int32_t address, int32_t access) {
    const bool wide = master.Option(OptWideAddresses) != 0;
    return InRange(page, 0, 32767) && InRange(slave, 0, wide ? 255 : 247) &&
           InRange(area, AreaCoils, AreaInputRegisters) &&
           InRange(address, 1, wide ? 65535 : 10000) && InRange(access, AccessNone, AccessCyclic);
}

// A new or redefined item forgets its value and any pending write.
void Define(tagMBusItem& item, int32_t page, int32_t slave, int32_t area, int32_t address,
            int32_t access) {
    item.Page = page;
    item.Slave = slave;
    item.Area = area;
    item.Address = address;
    item.Access = access;
    item.Value.store(0, std::memory_order_relaxed);
    item.WriteValue = 0;
    item.State.store(StateUnread, std::memory_order_relaxed);
}

// The table is edited only while the channel is closed and stopped. Asked before the lock,
// so that a started channel refuses at once, and again with the exclusive side held: a
// start on another thread then either comes first and refuses the edit, or its worker
// walks the table only once the edit is done.
bool Editable(const TModbusMaster& master) {
    return !master.AnyLineUp() && !master.IsStarted();
}

// The definition is checked with the exclusive side held, so the address rule cannot
// change between the check and the store.
bool Definable(const TModbusMaster& master, int32_t page, int32_t slave, int32_t area,
               int32_t address, int32_t access) {
    return Editable(master) && ValidDefinition(master, page, slave, area, address, access);
}
} // namespace

int32_t TModbusMaster::ClearItems() {
    if (!Editable(*this)) return 0;
    TWriteGuard guard(*FLock);
    if (!Editable(*this)) return 0;
    while (!FItems->empty())
        FItems->pop_back();
    return 1;
}

int32_t TModbusMaster::AddItem(int32_t page, int32_t slave, int32_t area, int32_t address,
                               int32_t access) {
    if (!Editable(*this)) return -1;
    auto item = std::make_unique<tagMBusItem>();
    TWriteGuard guard(*FLock);
    address = AddressArgument(address);
    if (!Definable(*this, page, slave, area, address, access)) return -1;
    Define(*item, page, slave, area, address, access);
    FItems->push_back(std::move(item));
    return static_cast<int32_t>(FItems->size()) - 1;
}

int32_t TModbusMaster::InsertItem(int32_t index, int32_t page, int32_t slave, int32_t area,
                                  int32_t address, int32_t access) {
    if (!Editable(*this)) return -1;
    auto item = std::make_unique<tagMBusItem>();
    TWriteGuard guard(*FLock);
    address = AddressArgument(address);
    if (!Definable(*this, page, slave, area, address, access) || ItemAt(index) == nullptr)
        return -1; // appending is AddItem's job
    Define(*item, page, slave, area, address, access);
    FItems->insert(FItems->begin() + index, std::move(item));
    return index;
}

int32_t TModbusMaster::DeleteItem(int32_t index) {
    if (!Editable(*this)) return 0;
    TWriteGuard guard(*FLock);
    if (!Editable(*this) || ItemAt(index) == nullptr) return 0;
    FItems->erase(FItems->begin() + index);
    return 1;
}

int32_t TModbusMaster::ItemsCount() const {
    TReadGuard guard(*FLock);
    return static_cast<int32_t>(FItems->size());
}

bool TModbusMaster::GetItem(int32_t index, int32_t* def) const {
    if (def == nullptr) return false;
    TReadGuard guard(*FLock);
    const tagMBusItem* item = ItemAt(index);
    if (item == nullptr) return false;
    def[0] = item->Page;
    def[1] = item->Slave;
    def[2] = item->Area;
    def[3] = item->Address;
    def[4] = item->Access;
    return true;
}

bool TModbusMaster::SetItem(int32_t index, int32_t page, int32_t slave, int32_t area,
                            int32_t address, int32_t access) {
    if (!Editable(*this)) return false;
    TWriteGuard guard(*FLock);
    address = AddressArgument(address);
    tagMBusItem* item = ItemAt(index);
    if (!Definable(*this, page, slave, area, address, access) || item == nullptr) return false;
    Define(*item, page, slave, area, address, access);
    return true;
}

bool TModbusMaster::SetActivePage(int32_t page) {
    if (!InRange(page, 0, 32767)) return false;
    // Exclusive, so that a page switch never lands in the middle of a block.
    TWriteGuard guard(*FLock);
    if (FActivePage.load(std::memory_order_relaxed) != page) {
        FActivePage.store(page, std::memory_order_relaxed);
        Wake();
    }
    return true;
}

int32_t TModbusMaster::GetItemState(int32_t index) const {
    TReadGuard guard(*FLock);
    const tagMBusItem* item = ItemAt(index);
    return item == nullptr ? -1 : item->State.load(std::memory_order_relaxed);
}

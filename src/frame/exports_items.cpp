#include "frame/export_guard.h"
#include "quenda.h"

extern "C" {

int32_t QUENDA_CALL QUENDA_ClearItems(int16_t channel) {
    return OnStoppedChannel<int32_t>(channel, 0, [](TModbusMaster& m) { return m.ClearItems(); });
}

int32_t QUENDA_CALL QUENDA_AddItem(int16_t channel, int16_t page, int16_t slave, int16_t area,
                                   int16_t address, int16_t access) {
    return OnStoppedChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.AddItem(page, slave, area, address, access);
    });
}

int32_t QUENDA_CALL QUENDA_InsertItem(int16_t channel, int16_t index, int16_t page, int16_t slave,
                                      int16_t area, int16_t address, int16_t access) {
    return OnStoppedChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.InsertItem(index, page, slave, area, address, access);
    });
}

int32_t QUENDA_CALL QUENDA_DeleteItem(int16_t channel, int16_t index) {
    return OnStoppedChannel<int32_t>(channel, 0,
                                     [&](TModbusMaster& m) { return m.DeleteItem(index); });
}

int32_t QUENDA_CALL QUENDA_ItemsCount(int16_t channel) {
    return OnChannel<int32_t>(channel, 0, [](TModbusMaster& m) { return m.ItemsCount(); });
}

uint8_t QUENDA_CALL QUENDA_GetItem(int16_t channel, int16_t index, tagMBusItemDef* item) {
    return OnChannel<uint8_t>(channel, 0, [&](TModbusMaster& m) {
        int32_t def[5];
        if (item == nullptr || !m.GetItem(index, def)) return AsBool(false);
        *item = tagMBusItemDef{def[0], def[1], def[2], def[3], def[4]};
        return AsBool(true);
    });
}

uint8_t QUENDA_CALL QUENDA_SetItem(int16_t channel, int16_t index, tagMBusItemDef item) {
    return OnChannel<uint8_t>(channel, 0, [&](TModbusMaster& m) {
        return AsBool(
            m.SetItem(index, item.Page, item.Slave, item.Area, item.Address, item.Access));
    });
}

uint8_t QUENDA_CALL QUENDA_SetActivePage(int16_t channel, int16_t page) {
    return OnChannel<uint8_t>(channel, 0,
                              [&](TModbusMaster& m) { return AsBool(m.SetActivePage(page)); });
}

int32_t QUENDA_CALL QUENDA_GetActivePage(int16_t channel) {
    return OnChannel<int32_t>(channel, -1, [](TModbusMaster& m) { return m.GetActivePage(); });
}

} // extern "C"

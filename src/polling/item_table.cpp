// Placeholder: the item table is being written.
#include "channel/modbus_master.h"

int32_t TModbusMaster::ClearItems() {
    return 0;
}
int32_t TModbusMaster::AddItem(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}
int32_t TModbusMaster::InsertItem(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return -1;
}
int32_t TModbusMaster::DeleteItem(int32_t) {
    return 0;
}
int32_t TModbusMaster::ItemsCount() const {
    return 0;
}
bool TModbusMaster::GetItem(int32_t, int32_t*) const {
    return false;
}
bool TModbusMaster::SetItem(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
bool TModbusMaster::SetActivePage(int32_t) {
    return false;
}
int32_t TModbusMaster::GetItemState(int32_t) const {
    return -1;
}
void TModbusMaster::BuildPageIndex() {}
int32_t TModbusMaster::MapPosition(int32_t, bool) const {
    return -1;
}
int32_t TModbusMaster::PlanReadBlock(int32_t, int32_t, bool) {
    return -1;
}
int32_t TModbusMaster::PlanWriteBlock(int32_t, int32_t, bool) {
    return -1;
}
bool TModbusMaster::PollReads(int32_t, int32_t, bool) {
    return false;
}
bool TModbusMaster::PollWrites(int32_t, int32_t, bool) {
    return false;
}
bool TModbusMaster::GetBooleanValue(int32_t, uint8_t*) const {
    return false;
}
bool TModbusMaster::SetBooleanValue(int32_t, uint8_t) {
    return false;
}
bool TModbusMaster::GetDecimalValue(int32_t, uint16_t*) const {
    return false;
}
bool TModbusMaster::SetDecimalValue(int32_t, uint16_t) {
    return false;
}
bool TModbusMaster::GetIntegerValue(int32_t, int16_t*) const {
    return false;
}
bool TModbusMaster::SetIntegerValue(int32_t, int16_t) {
    return false;
}
bool TModbusMaster::GetFloatValue(int32_t, float*) const {
    return false;
}
bool TModbusMaster::SetFloatValue(int32_t, float) {
    return false;
}
bool TModbusMaster::GetDoubleValue(int32_t, double*) const {
    return false;
}
bool TModbusMaster::SetDoubleValue(int32_t, double) {
    return false;
}

// Placeholder: the direct requests are being written.
#include "channel/modbus_master.h"

int32_t TModbusMaster::ReadHoldingRegisters(int32_t, int32_t, int32_t, uint16_t*, uint16_t) {
    return 4004;
}
int32_t TModbusMaster::WriteHoldingRegisters(int32_t, int32_t, int32_t, const uint16_t*, uint16_t) {
    return 5004;
}
int32_t TModbusMaster::ReadInputRegisters(int32_t, int32_t, int32_t, uint16_t*, uint16_t) {
    return 6004;
}
int32_t TModbusMaster::ReadInputStatus(int32_t, int32_t, int32_t, uint8_t*, uint16_t) {
    return 7004;
}
int32_t TModbusMaster::ReadCoilStatus(int32_t, int32_t, int32_t, uint8_t*, uint16_t) {
    return 8004;
}
int32_t TModbusMaster::WriteCoilStatus(int32_t, int32_t, int32_t, const uint8_t*, uint16_t) {
    return 9004;
}

#include "frame/export_guard.h"
#include "quenda.h"

extern "C" {

int32_t QUENDA_CALL QUENDA_ReadHoldingRegisters(int16_t channel, int16_t slave, int16_t address,
                                                int16_t quantity, uint16_t* values,
                                                uint16_t valuesSize) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.ReadHoldingRegisters(slave, address, quantity, values, valuesSize);
    });
}

int32_t QUENDA_CALL QUENDA_WriteHoldingRegisters(int16_t channel, int16_t slave, int16_t address,
                                                 int16_t quantity, const uint16_t* values,
                                                 uint16_t valuesSize) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.WriteHoldingRegisters(slave, address, quantity, values, valuesSize);
    });
}

int32_t QUENDA_CALL QUENDA_ReadInputRegisters(int16_t channel, int16_t slave, int16_t address,
                                              int16_t quantity, uint16_t* values,
                                              uint16_t valuesSize) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.ReadInputRegisters(slave, address, quantity, values, valuesSize);
    });
}

int32_t QUENDA_CALL QUENDA_ReadInputStatus(int16_t channel, int16_t slave, int16_t address,
                                           int16_t quantity, uint8_t* values, uint16_t valuesSize) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.ReadInputStatus(slave, address, quantity, values, valuesSize);
    });
}

int32_t QUENDA_CALL QUENDA_ReadCoilStatus(int16_t channel, int16_t slave, int16_t address,
                                          int16_t quantity, uint8_t* values, uint16_t valuesSize) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.ReadCoilStatus(slave, address, quantity, values, valuesSize);
    });
}

int32_t QUENDA_CALL QUENDA_WriteCoilStatus(int16_t channel, int16_t slave, int16_t address,
                                           int16_t quantity, const uint8_t* values,
                                           uint16_t valuesSize) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.WriteCoilStatus(slave, address, quantity, values, valuesSize);
    });
}

} // extern "C"

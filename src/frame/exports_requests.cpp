// The direct requests of the extensions (ordinals 58..62 in both artefacts): read/write
// multiple registers, mask write, report slave id, device identification, diagnostics.
#include "frame/export_guard.h"
#include "quenda.h"

extern "C" {

int32_t QUENDA_CALL QUENDA_ReadWriteRegisters(int16_t channel, int16_t slave, int16_t readAddress,
                                              int16_t readQuantity, uint16_t* readValues,
                                              uint16_t readSize, int16_t writeAddress,
                                              int16_t writeQuantity, const uint16_t* writeValues) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.ReadWriteRegisters(slave, readAddress, readQuantity, readValues, readSize,
                                    writeAddress, writeQuantity, writeValues);
    });
}

int32_t QUENDA_CALL QUENDA_MaskWriteRegister(int16_t channel, int16_t slave, int16_t address,
                                             uint16_t andMask, uint16_t orMask) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.MaskWriteRegister(slave, address, andMask, orMask);
    });
}

int32_t QUENDA_CALL QUENDA_ReportSlaveId(int16_t channel, int16_t slave, uint8_t* data,
                                         int32_t size, int32_t* length) {
    return OnChannel<int32_t>(
        channel, -1, [&](TModbusMaster& m) { return m.ReportSlaveId(slave, data, size, length); });
}

int32_t QUENDA_CALL QUENDA_ReadDeviceIdentification(int16_t channel, int16_t slave,
                                                    int32_t readCode, int32_t objectId,
                                                    uint8_t* data, int32_t size, int32_t* length) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.ReadDeviceIdentification(slave, readCode, objectId, data, size, length);
    });
}

int32_t QUENDA_CALL QUENDA_Diagnostics(int16_t channel, int16_t slave, int16_t subFunction,
                                       uint16_t data, uint16_t* answer) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) {
        return m.Diagnostics(slave, subFunction, data, answer);
    });
}

} // extern "C"

#include "frame/export_guard.h"
#include "quenda.h"

extern "C" {

uint8_t QUENDA_CALL QUENDA_GetBooleanValue(int16_t channel, int16_t index, uint8_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetBooleanValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetBooleanValue(int16_t channel, int16_t index, uint8_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetBooleanValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetDecimalValue(int16_t channel, int16_t index, uint16_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetDecimalValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetDecimalValue(int16_t channel, int16_t index, uint16_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetDecimalValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetIntegerValue(int16_t channel, int16_t index, int16_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetIntegerValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetIntegerValue(int16_t channel, int16_t index, int16_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetIntegerValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetFloatValue(int16_t channel, int16_t index, float* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetFloatValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetFloatValue(int16_t channel, int16_t index, float value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetFloatValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetDoubleValue(int16_t channel, int16_t index, double* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetDoubleValue(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetDoubleValue(int16_t channel, int16_t index, double value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetDoubleValue(index, value)); });
}

} // extern "C"

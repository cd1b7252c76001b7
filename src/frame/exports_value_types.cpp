// The typed values of the extensions (ordinals 48..57 in both artefacts): 32- and 64-bit
// integers over 2 and 4 registers and text over any number, with the channel's order.
#include "frame/export_guard.h"
#include "quenda.h"

extern "C" {

uint8_t QUENDA_CALL QUENDA_GetInt32Value(int16_t channel, int16_t index, int32_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetInt32Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetInt32Value(int16_t channel, int16_t index, int32_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetInt32Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetUInt32Value(int16_t channel, int16_t index, uint32_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetUInt32Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetUInt32Value(int16_t channel, int16_t index, uint32_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetUInt32Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetInt64Value(int16_t channel, int16_t index, int64_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetInt64Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetInt64Value(int16_t channel, int16_t index, int64_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetInt64Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetUInt64Value(int16_t channel, int16_t index, uint64_t* value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.GetUInt64Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_SetUInt64Value(int16_t channel, int16_t index, uint64_t value) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetUInt64Value(index, value)); });
}

uint8_t QUENDA_CALL QUENDA_GetStringValue(int16_t channel, int16_t index, int16_t count, char* text,
                                          int32_t size) {
    return OnChannel<uint8_t>(channel, 0, [&](TModbusMaster& m) {
        return AsBool(m.GetStringValue(index, count, text, size));
    });
}

uint8_t QUENDA_CALL QUENDA_SetStringValue(int16_t channel, int16_t index, int16_t count,
                                          const char* text) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetStringValue(index, count, text)); });
}

} // extern "C"

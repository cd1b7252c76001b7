#include "frame/export_guard.h"
#include "quenda.h"

extern "C" {

uint8_t QUENDA_CALL QUENDA_SetParam(int16_t channel, int16_t transport, const char* host,
                                    int32_t port, int32_t timeout, int32_t retryDelay,
                                    int16_t retries) {
    return OnChannel<uint8_t>(channel, 0, [&](TModbusMaster& m) {
        return AsBool(m.SetParam(transport, TextOrEmpty(host), port, timeout, retryDelay, retries));
    });
}

uint8_t QUENDA_CALL QUENDA_SetComm(int16_t channel, int16_t comNumber, int16_t serialMode,
                                   int32_t baudRate, uint8_t parity, uint8_t dataBits,
                                   uint8_t stopBits, int16_t flowControl) {
    return OnChannel<uint8_t>(channel, 0, [&](TModbusMaster& m) {
        return AsBool(
            m.SetComm(comNumber, serialMode, baudRate, parity, dataBits, stopBits, flowControl));
    });
}

uint8_t QUENDA_CALL QUENDA_StartComm(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.StartComm()); });
}

uint8_t QUENDA_CALL QUENDA_StopComm(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.StopComm()); });
}

uint8_t QUENDA_CALL QUENDA_IsStarted(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.IsStarted()); });
}

uint8_t QUENDA_CALL QUENDA_IsOnLine(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.IsOnLine()); });
}

uint8_t QUENDA_CALL QUENDA_OpenComm(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.OpenComm()); });
}

uint8_t QUENDA_CALL QUENDA_CloseComm(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.CloseComm()); });
}

uint8_t QUENDA_CALL QUENDA_IsOpened(int16_t channel) {
    return OnChannel<uint8_t>(channel, 0, [](TModbusMaster& m) { return AsBool(m.IsOpened()); });
}

int32_t QUENDA_CALL QUENDA_ErrorCode(int16_t channel) {
    return OnChannel<int32_t>(channel, -1, [](TModbusMaster& m) { return m.ErrorCode(); });
}

void QUENDA_CALL QUENDA_ClearError(int16_t channel) {
    OnChannel<int32_t>(channel, 0, [](TModbusMaster& m) {
        m.ClearError();
        return 0;
    });
}

int32_t QUENDA_CALL QUENDA_ElapsedTime(int16_t channel) {
    return OnChannel<int32_t>(channel, -1, [](TModbusMaster& m) { return m.ElapsedTime(); });
}

int32_t QUENDA_CALL QUENDA_ErrorCount(int16_t channel) {
    return OnChannel<int32_t>(channel, -1, [](TModbusMaster& m) { return m.ErrorCount(); });
}

} // extern "C"

// The extensions of both artefacts (the DLL's ordinals 40 on, frame/quenda.def): device
// path, item state, frame trace, slave state. The channel options are in exports_options.cpp.
#include "frame/export_guard.h"
#include "protocol/transfer.h"
#include "quenda.h"

// The channel hands the callback its own direction numbers: they must be the header's.
static_assert(QUENDA_TRACE_SENT == static_cast<int32_t>(TTraceDirection::Sent) &&
                  QUENDA_TRACE_RECEIVED == static_cast<int32_t>(TTraceDirection::Received),
              "trace directions");

extern "C" {

uint8_t QUENDA_CALL QUENDA_SetCommDevice(int16_t channel, const char* path) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetCommDevice(TextOrEmpty(path))); });
}

int32_t QUENDA_CALL QUENDA_GetItemState(int16_t channel, int16_t index) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) { return m.GetItemState(index); });
}

uint8_t QUENDA_CALL QUENDA_SetTrace(int16_t channel, QUENDA_TraceCallback callback, void* context) {
    return OnChannel<uint8_t>(
        channel, 0, [&](TModbusMaster& m) { return AsBool(m.SetTrace(callback, context)); });
}

int32_t QUENDA_CALL QUENDA_GetSlaveState(int16_t channel, int16_t slave) {
    return OnChannel<int32_t>(channel, -1,
                              [&](TModbusMaster& m) { return m.GetSlaveState(slave); });
}

} // extern "C"

// The channel options and the last exception answer, extensions of both artefacts.
#include "frame/export_guard.h"
#include "quenda.h"

// The header's option numbers are the channel's own.
static_assert(QUENDA_OPTION_EXCEPTIONS == OptExceptions &&
                  QUENDA_OPTION_BROADCAST == OptBroadcast &&
                  QUENDA_OPTION_BROADCAST_DELAY == OptBroadcastDelay &&
                  QUENDA_OPTION_RECONNECT == OptReconnect &&
                  QUENDA_OPTION_RECONNECT_AFTER == OptReconnectAfter &&
                  QUENDA_OPTION_BUSY_PAUSE == OptBusyPause &&
                  QUENDA_OPTION_IDLE_PAUSE == OptIdlePause &&
                  QUENDA_OPTION_WIDE_ADDRESSES == OptWideAddresses &&
                  QUENDA_OPTION_WORD_ORDER == OptWordOrder &&
                  QUENDA_OPTION_BYTE_SWAP == OptByteSwap &&
                  QUENDA_OPTION_INPUT_REGISTER_VALUES == OptInputRegisterValues &&
                  QUENDA_OPTION_DIRECT_WHILE_STARTED == OptDirectWhileStarted &&
                  QUENDA_OPTION_SILENT_SKIP == OptSilentSkip && QUENDA_OPTION_RS485 == OptRs485 &&
                  QUENDA_OPTION_IN_FLIGHT == OptInFlight,
              "option numbers");

extern "C" {

int32_t QUENDA_CALL QUENDA_SetOption(int16_t channel, int32_t option, int32_t value) {
    return OnChannel<int32_t>(channel, 0,
                              [&](TModbusMaster& m) { return m.SetOption(option, value) ? 1 : 0; });
}

int32_t QUENDA_CALL QUENDA_GetOption(int16_t channel, int32_t option) {
    return OnChannel<int32_t>(channel, -1, [&](TModbusMaster& m) { return m.GetOption(option); });
}

int32_t QUENDA_CALL QUENDA_GetLastException(int16_t channel) {
    return OnChannel<int32_t>(channel, -1, [](TModbusMaster& m) { return m.GetLastException(); });
}

} // extern "C"

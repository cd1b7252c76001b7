#include "quenda_channel.h"

#include "measure.h"
#include "quenda.h"

namespace {
constexpr int16_t TransportSerial = 1;
constexpr int16_t TransportTcp = 2;
constexpr int16_t SerialRtu = 2;
constexpr int16_t AreaHolding = 3;
constexpr int16_t AccessCyclic = 2;
constexpr int64_t OpenWaitUs = 3000000;
} // namespace

bool QuendaConfigure(int16_t channel, const tagBenchLine& line, int32_t retryDelay) {
    if (!line.Rtu)
        return QUENDA_SetParam(channel, TransportTcp, "127.0.0.1", line.Port, line.TimeoutMs,
                               retryDelay, 1) != 0;
    return QUENDA_SetComm(channel, 1, SerialRtu, line.Baud, 0, 8, 0, 0) != 0 &&
           QUENDA_SetCommDevice(channel, line.Device.c_str()) != 0 &&
           QUENDA_SetParam(channel, TransportSerial, "", 0, line.TimeoutMs, retryDelay, 1) != 0;
}

bool QuendaOpen(int16_t channel) {
    if (QUENDA_OpenComm(channel) == 0) return false;
    int64_t deadline = NowUs() + OpenWaitUs;
    while (QUENDA_IsOpened(channel) == 0) {
        if (NowUs() > deadline) return false;
        SleepUs(200);
    }
    return true;
}

bool QuendaAddRegisters(int16_t channel, int16_t slave, int16_t first, int16_t count) {
    for (int16_t i = 0; i < count; ++i)
        if (QUENDA_AddItem(channel, 0, slave, AreaHolding, static_cast<int16_t>(first + i),
                           AccessCyclic) < 0)
            return false;
    return true;
}

void QuendaRelease(int16_t channel) {
    QUENDA_StopComm(channel);
    QUENDA_CloseComm(channel);
    QUENDA_ClearItems(channel);
}

TQuendaOption::TQuendaOption(int16_t count, int32_t option, int32_t value) : FOption(option) {
    if (value == KeepOption) return;
    for (int16_t ch = 0; ch < count; ++ch) {
        FSaved.push_back(QUENDA_GetOption(ch, option));
        FStored = QUENDA_SetOption(ch, option, value) != 0 && FStored;
    }
}

TQuendaOption::~TQuendaOption() {
    for (size_t ch = 0; ch < FSaved.size(); ++ch)
        if (FSaved[ch] >= 0) QUENDA_SetOption(static_cast<int16_t>(ch), FOption, FSaved[ch]);
}

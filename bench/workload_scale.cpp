#include <vector>

#include "host_threads.h"
#include "measure.h"
#include "quenda.h"
#include "quenda_channel.h"
#include "workloads.h"

namespace {

constexpr int ScaleChannels = 255;
constexpr int ScaleRegisters = 10;

// busyPause: the channels' pause after a cycle that sent requests, in ms, or KeepOption.
std::vector<double> QuendaScale(TSlaveProcess& slave, const std::vector<tagBenchLine>& lines,
                                int32_t busyPause, double seconds) {
    auto count = static_cast<int16_t>(lines.size());
    TQuendaOption pause(count, QUENDA_OPTION_BUSY_PAUSE, busyPause);
    bool ready = pause.Stored();
    for (int16_t ch = 0; ready && ch < count; ++ch)
        ready = QuendaConfigure(ch, lines[ch], 0) &&
                QuendaAddRegisters(ch, static_cast<int16_t>(lines[ch].Slave), 1, ScaleRegisters) &&
                QUENDA_OpenComm(ch) != 0;
    for (int16_t ch = 0; ready && ch < count; ++ch)
        ready = QuendaOpen(ch);
    for (int16_t ch = 0; ready && ch < count; ++ch)
        ready = QUENDA_StartComm(ch) != 0;
    SleepUs(100000);
    std::vector<double> result = ready ? CountedWindow(slave, seconds) : std::vector<double>{};
    for (int16_t ch = 0; ch < count; ++ch)
        QuendaRelease(ch);
    return result;
}

std::vector<double> HostScale(TSlaveProcess& slave, TMasterKind kind,
                              const std::vector<tagBenchLine>& lines, double seconds) {
    THostThreads threads(kind, lines, true, ScaleRegisters);
    SleepUs(100000);
    if (threads.Opened() != static_cast<int>(lines.size())) return {};
    return CountedWindow(slave, seconds);
}

// The host threads read without a pause; a busy pause of 0 is the library's same.
const tagPauseCase ScaleCases[] = {
    {"scale 255 ch", "scale", KeepOption},
    {"scale 255 busy 0", "scale_p0", 0},
};

} // namespace

void RunScale(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    std::vector<tagBenchLine> lines = TcpLines(slave.TcpPort(), ScaleChannels, 1000);
    for (const tagPauseCase& c : ScaleCases) {
        int first = AddCountedRows(report, c.Label, c.Key);
        RunRounds(report, first, options.ScaleRounds, options.Masters, [&](TMasterKind kind) {
            return kind == mkQuenda ? QuendaScale(slave, lines, c.Pause, options.ScaleSeconds)
                                    : HostScale(slave, kind, lines, options.ScaleSeconds);
        });
    }
}

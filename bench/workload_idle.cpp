#include <vector>

#include "host_threads.h"
#include "measure.h"
#include "quenda.h"
#include "quenda_channel.h"
#include "workloads.h"

namespace {

constexpr int ManyChannels = 255;
constexpr int SilentTimeoutMs = 1000;

// Per cent of one core the process used over the window.
double CorePercent(double seconds) {
    TCpuWindow window;
    SleepUs(static_cast<int64_t>(seconds * 1e6));
    return 100.0 * window.CpuSeconds() / window.WallSeconds();
}

// count started channels; open ones wait on the silent port, the others stay closed.
// idlePause: the channels' idle pause in ms, or KeepOption.
double QuendaIdle(const std::vector<tagBenchLine>& lines, bool open, int32_t idlePause,
                  double seconds, TSlaveProcess& slave) {
    auto count = static_cast<int16_t>(lines.size());
    TQuendaOption pause(count, QUENDA_OPTION_IDLE_PAUSE, idlePause);
    bool ready = pause.Stored();
    for (int16_t ch = 0; ch < count; ++ch) {
        ready = ready && QuendaConfigure(ch, lines[ch], 0) &&
                QuendaAddRegisters(ch, static_cast<int16_t>(lines[ch].Slave), 1, 1);
        if (ready && open) ready = QUENDA_OpenComm(ch) != 0;
    }
    for (int16_t ch = 0; ready && open && ch < count; ++ch)
        ready = QuendaOpen(ch);
    for (int16_t ch = 0; ready && ch < count; ++ch)
        ready = QUENDA_StartComm(ch) != 0;
    SleepUs(100000); // every worker is in its first wait
    double percent = ready ? CorePercent(seconds) : -1;
    if (open) slave.DropSilent(); // ends the waits, so the workers stop at once
    for (int16_t ch = 0; ch < count; ++ch)
        QuendaRelease(ch);
    return percent;
}

// With waitWhenFailed the threads of closed lines wait until stopped, as channels with an
// idle pause of 0 do.
double HostIdle(TMasterKind kind, const std::vector<tagBenchLine>& lines, bool open,
                bool waitWhenFailed, double seconds, TSlaveProcess& slave) {
    THostThreads threads(kind, lines, open, 1, waitWhenFailed);
    SleepUs(100000);
    bool ready = threads.Opened() == static_cast<int>(lines.size());
    double percent = ready ? CorePercent(seconds) : -1;
    if (open) slave.DropSilent();
    threads.Stop();
    return percent;
}

struct tagIdleCase {
    const char* Label;
    const char* Key;
    int Channels;
    bool Silent;
    int32_t IdlePause; // ms, or KeepOption: the default
};

const tagIdleCase IdleCases[] = {
    {"idle 1 closed", "idle1_closed", 1, false, KeepOption},
    {"idle 255 closed", "idle255_closed", ManyChannels, false, KeepOption},
    {"idle 255 waiting", "idle255_waiting", ManyChannels, true, KeepOption},
    {"idle 255 closed pause 0", "idle255_closed_p0", ManyChannels, false, 0},
};

} // namespace

void RunIdle(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    for (const tagIdleCase& c : IdleCases) {
        // A closed line still names a port: the slave's, which is never connected here.
        int port = c.Silent ? slave.SilentPort() : slave.TcpPort();
        std::vector<tagBenchLine> lines = TcpLines(port, c.Channels, SilentTimeoutMs);
        int first = report.AddRow(c.Label, c.Key, "%core");
        if (c.Silent)
            report.AddRow("idle waiting per channel", "idle_waiting_per_channel", "%core");
        RunRounds(report, first, options.IdleRounds, options.Masters, [&](TMasterKind kind) {
            double percent =
                kind == mkQuenda
                    ? QuendaIdle(lines, c.Silent, c.IdlePause, options.IdleSeconds, slave)
                    : HostIdle(kind, lines, c.Silent, c.IdlePause == 0, options.IdleSeconds, slave);
            if (percent < 0) return std::vector<double>{}; // a line did not come up
            if (!c.Silent) return std::vector<double>{percent};
            return std::vector<double>{percent, percent / c.Channels};
        });
    }
}

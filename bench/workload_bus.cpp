// A shared RTU bus with a dead slave: how often the others are refreshed, without
// QUENDA_OPTION_SILENT_SKIP and with it, over the bench slave's pseudo-terminal. The
// library only: the other masters do not poll.
#include <algorithm>
#include <vector>

#include "bench_slave.h"
#include "measure.h"
#include "quenda.h"
#include "quenda_channel.h"
#include "workloads.h"

namespace {

constexpr int16_t BusChannel = 0;
constexpr int Others = 7;          // slaves 1..7 answer
constexpr int32_t TimeoutMs = 100; // the dead slave's cost: Attempts x TimeoutMs a cycle
constexpr int16_t Attempts = 3;
constexpr int32_t SkipCycles = 10;

// The others' mean cycle in ms over the window: each cycle reads one block of each.
double OthersCycleMs(TSlaveProcess& slave, const tagBenchLine& line, int32_t skip, double seconds) {
    double cycleMs = 0;
    TQuendaOption option(BusChannel + 1, QUENDA_OPTION_SILENT_SKIP, skip);
    bool ready = option.Stored() && QuendaConfigure(BusChannel, line, 0) &&
                 QUENDA_SetParam(BusChannel, 1, "", 0, TimeoutMs, 0, Attempts) != 0 &&
                 QuendaAddRegisters(BusChannel, SilentSlaveId, 1, 10);
    for (int16_t s = 1; ready && s <= Others; ++s)
        ready = QuendaAddRegisters(BusChannel, s, 1, 10);
    if (ready && QuendaOpen(BusChannel) && QUENDA_StartComm(BusChannel) != 0) {
        SleepUs(2 * Attempts * TimeoutMs * 1000); // past the first silence
        const int64_t before = slave.Answered(), t0 = NowUs();
        SleepUs(static_cast<int64_t>(seconds * 1e6));
        const int64_t answered = slave.Answered() - before, us = NowUs() - t0;
        if (before >= 0 && answered >= Others) cycleMs = us / 1000.0 * Others / answered;
    }
    QuendaRelease(BusChannel);
    return cycleMs;
}

} // namespace

void RunBus(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    tagBenchLine line;
    line.Rtu = true;
    line.Device = slave.PtyPath();
    line.TimeoutMs = TimeoutMs;
    int first = report.AddRow("bus 7+1 dead, cycle", "bus_cycle", "ms");
    report.AddRow("bus skip 10, cycle", "bus_cycle_skip", "ms");
    report.AddRow("bus skip / no skip", "bus_skip_ratio", "ratio");
    report.AddRow("bus skip / time-outs", "bus_skip_vs_timeouts", "ratio");
    const double seconds = std::max(1.5, 10 * options.PollSeconds);
    const int rounds = std::min(options.Rounds, 3);
    RunRounds(report, first, rounds, 1u << mkQuenda, [&](TMasterKind) {
        const double plain = OthersCycleMs(slave, line, 0, seconds);
        const double skipping = OthersCycleMs(slave, line, SkipCycles, seconds);
        if (plain <= 0 || skipping <= 0) return std::vector<double>{};
        return std::vector<double>{plain, skipping, skipping / plain,
                                   skipping / (Attempts * TimeoutMs)};
    });
}

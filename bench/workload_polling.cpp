#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "measure.h"
#include "quenda.h"
#include "quenda_channel.h"
#include "workloads.h"

namespace {

constexpr int PageRegisters = 1000;
constexpr int BlockRegisters = 123;
constexpr int16_t PollChannel = 0;
constexpr int64_t MaxCycles = 1000000;
constexpr int64_t SettleUs = 50000; // the first cycles build the page index

// The host loops have no pause between cycles; a busy pause of 0 is the library's same.
const tagPauseCase PollCases[] = {
    {"poll 1000 regs", "poll", KeepOption},
    {"poll 1000 busy 0", "poll_p0", 0},
};

} // namespace

// busyPause: the channel's pause after a cycle that sent requests, in ms, or KeepOption.
std::vector<double> QuendaPolling(TSlaveProcess& slave, const tagBenchLine& line, int32_t busyPause,
                                  int32_t inFlight, double seconds, int64_t settleUs) {
    std::vector<double> result;
    TQuendaOption pause(PollChannel + 1, QUENDA_OPTION_BUSY_PAUSE, busyPause);
    TQuendaOption flight(PollChannel + 1, QUENDA_OPTION_IN_FLIGHT, inFlight);
    if (pause.Stored() && flight.Stored() && QuendaConfigure(PollChannel, line, 0) &&
        QuendaAddRegisters(PollChannel, static_cast<int16_t>(line.Slave), 1, PageRegisters) &&
        QuendaOpen(PollChannel) && QUENDA_StartComm(PollChannel) != 0) {
        SleepUs(settleUs);
        result = CountedWindow(slave, seconds);
    }
    QuendaRelease(PollChannel);
    return result;
}

// The host's own loop over the page: nine sequential reads of at most 123 registers, on a
// thread of its own so that the window is counted the same way as the library's worker.
std::vector<double> LoopPolling(TSlaveProcess& slave, TMasterKind kind, const tagBenchLine& line,
                                double seconds, int64_t settleUs) {
    auto master = MakeMaster(kind, line, PollChannel);
    if (!master->Open()) return {};
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        uint16_t values[BlockRegisters];
        for (int64_t cycle = 0; cycle < MaxCycles && !stop.load(); ++cycle)
            for (int first = 0; first < PageRegisters; first += BlockRegisters)
                if (!master->Read(first, std::min(BlockRegisters, PageRegisters - first), values))
                    return;
    });
    SleepUs(settleUs);
    std::vector<double> result = CountedWindow(slave, seconds);
    stop.store(true);
    poller.join();
    return result;
}

void RunPolling(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    tagBenchLine line;
    line.Port = slave.TcpPort();
    for (const tagPauseCase& c : PollCases) {
        int first = AddCountedRows(report, c.Label, c.Key);
        RunRounds(report, first, options.Rounds, options.Masters, [&](TMasterKind kind) {
            return kind == mkQuenda ? QuendaPolling(slave, line, c.Pause, KeepOption,
                                                    options.PollSeconds, SettleUs)
                                    : LoopPolling(slave, kind, line, options.PollSeconds, SettleUs);
        });
    }
}

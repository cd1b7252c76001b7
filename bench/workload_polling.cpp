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

std::vector<double> QuendaPolling(TSlaveProcess& slave, const tagBenchLine& line, double seconds) {
    std::vector<double> result;
    if (QuendaConfigure(PollChannel, line, 0) &&
        QuendaAddRegisters(PollChannel, static_cast<int16_t>(line.Slave), 1, PageRegisters) &&
        QuendaOpen(PollChannel) && QUENDA_StartComm(PollChannel) != 0) {
        SleepUs(50000); // the first cycles build the page index
        result = CountedWindow(slave, seconds);
    }
    QuendaRelease(PollChannel);
    return result;
}

// The host's own loop over the page: nine sequential reads of at most 123 registers, on a
// thread of its own so that the window is counted the same way as the library's worker.
std::vector<double> LoopPolling(TSlaveProcess& slave, TMasterKind kind, const tagBenchLine& line,
                                double seconds) {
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
    SleepUs(50000);
    std::vector<double> result = CountedWindow(slave, seconds);
    stop.store(true);
    poller.join();
    return result;
}

} // namespace

void RunPolling(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    tagBenchLine line;
    line.Port = slave.TcpPort();
    int first = AddCountedRows(report, "poll 1000 regs", "poll");
    RunRounds(report, first, options.Rounds, options.Masters, [&](TMasterKind kind) {
        return kind == mkQuenda ? QuendaPolling(slave, line, options.PollSeconds)
                                : LoopPolling(slave, kind, line, options.PollSeconds);
    });
}

// Polls of 1000 holding registers (nine blocks) with 1, 4, 8 and 16 requests in flight,
// against a libmodbus slave of its own: over a relay that holds every byte back 10 ms each
// way, and straight on loopback. The host loops of libmodbus and the floor read the blocks
// one after the other; their figures stand in every row of a link.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "quenda.h"
#include "quenda_channel.h"
#include "workloads.h"

namespace {

constexpr double BlocksPerCycle = 9;
constexpr double RegistersPerCycle = 1000;
constexpr int32_t NoBusyPause = 0; // the host loops have none either
const int32_t InFlight[] = {1, 4, 8, 16};
constexpr int Counts = sizeof InFlight / sizeof InFlight[0];

struct tagLinkCase {
    const char* Label;
    const char* Key;
    int DelayMs; // each way; 0: no relay
};
const tagLinkCase LinkCases[] = {
    {"poll +10ms", "poll_d10", 10},
    {"poll lo", "poll_lo", 0},
};

// What a row of a link holds: its key's and label's ends and its unit.
struct tagQuantity {
    const char* Key;
    const char* Label;
    const char* Unit;
};
const tagQuantity Rate{"_rate", "", "cycle/s"};
const tagQuantity Cpu{"_cpu", " cpu", "us/reg"};

std::string Row(const tagLinkCase& link, int32_t count, const tagQuantity& what) {
    return std::string(link.Key) + "_n" + std::to_string(count) + what.Key;
}

// Cycles per second and CPU us per register read from CountedWindow's values.
std::vector<double> PerCycle(const std::vector<double>& counted) {
    if (counted.empty()) return {};
    return {counted[0] / BlocksPerCycle, counted[1] * BlocksPerCycle / RegistersPerCycle};
}

struct tagLinkTurn {
    TReport& Report;
    int FirstRow; // the rates by count, then the CPU by count
    TSlaveProcess& Slave;
    tagBenchLine Line;
    double Seconds;
    int64_t SettleUs;
};

// One round of one master, added to the rows by count: a count that fails (or that the
// library refuses) leaves its rows alone. A host loop's figures go in every count's rows.
void LinkRound(const tagLinkTurn& t, TMasterKind kind) {
    const std::vector<double> loop =
        kind == mkQuenda ? std::vector<double>{}
                         : PerCycle(LoopPolling(t.Slave, kind, t.Line, t.Seconds, t.SettleUs));
    for (int i = 0; i < Counts; ++i) {
        const int32_t option = InFlight[i] == 1 ? KeepOption : InFlight[i];
        const std::vector<double> turn =
            kind == mkQuenda ? PerCycle(QuendaPolling(t.Slave, t.Line, NoBusyPause, option,
                                                      t.Seconds, t.SettleUs))
                             : loop;
        if (turn.empty()) continue;
        t.Report.Add(t.FirstRow + i, kind, turn[0]);
        t.Report.Add(t.FirstRow + Counts + i, kind, turn[1]);
    }
}

// Adds the measured rows of one link, the rates by count and then the CPU; returns the first.
int AddLinkRows(TReport& report, const tagLinkCase& link) {
    int first = -1;
    for (const tagQuantity* what : {&Rate, &Cpu})
        for (int32_t count : InFlight) {
            const std::string label =
                std::string(link.Label) + " N=" + std::to_string(count) + what->Label;
            const int row = report.AddRow(label, Row(link, count, *what), what->Unit);
            if (first < 0) first = row;
        }
    return first;
}

// A row of QUENDA's median with count in flight over its median with one.
void AddRatio(TReport& report, const tagLinkCase& link, const tagQuantity& what, int32_t count) {
    const std::string label =
        std::string(link.Label) + " N=" + std::to_string(count) + "/N=1" + what.Label;
    const std::string key = Row(link, count, what) + "_over_n1";
    const double base = report.MedianOf(Row(link, 1, what), mkQuenda);
    const int row = report.AddRow(label, key, "ratio");
    if (base > 0)
        report.Add(row, mkQuenda, report.MedianOf(Row(link, count, what), mkQuenda) / base);
}

} // namespace

void RunInFlight(TReport& report, TSlaveProcess&, const tagBenchOptions& options) {
    TSlaveProcess slave;
    if (!slave.Start(options.Programs + "/quenda-bench-libmodbus-slave")) {
        std::fprintf(stderr, "quenda-bench: the libmodbus slave did not start\n");
        return;
    }
    if (!TQuendaOption(1, QUENDA_OPTION_IN_FLIGHT, Counts).Stored())
        report.AddNote("QUENDA_OPTION_IN_FLIGHT refused by this library: rows N>1 left empty");
    for (const tagLinkCase& link : LinkCases) {
        TChildProcess relay;
        tagBenchLine line;
        line.Port = slave.TcpPort();
        if (link.DelayMs > 0) {
            if (!relay.Start(options.Programs + "/quenda-bench-relay",
                             {"delay", std::to_string(link.DelayMs), std::to_string(line.Port)}))
                continue;
            line.Port = std::atoi(relay.Field("tcp").c_str());
            if (line.Port <= 0) continue;
        }
        const bool slow = link.DelayMs > 0;
        const double seconds = slow ? options.LinkSeconds : options.PollSeconds;
        const int64_t settleUs = 50000 + 4000 * int64_t{link.DelayMs}; // two round trips more
        const tagLinkTurn turn{report, AddLinkRows(report, link), slave, line, seconds, settleUs};
        RunRounds(report, turn.FirstRow, slow ? options.SlowRounds : options.Rounds,
                  options.Masters, [&](TMasterKind kind) {
                      LinkRound(turn, kind);
                      return std::vector<double>{};
                  });
        for (int32_t count : {8, 16})
            AddRatio(report, link, Rate, count);
        AddRatio(report, link, Cpu, 8);
    }
    report.AddNote("poll +10ms / lo N=n: the libmodbus slave through a relay holding every byte "
                   "10 ms each way / straight on loopback, busy pause 0, n requests in flight; "
                   "libmodbus and floor: the host's loop of nine reads, the same in every row");
}

#include <vector>

#include "bench_slave.h"
#include "measure.h"
#include "workloads.h"

namespace {

constexpr int MaxRequests = 200000;
constexpr int WarmUpRequests = 200;

// One master's turn of op over line: its DirectTurn values, nothing when it did not open.
std::vector<double> OpenedTurn(TMasterKind kind, const tagBenchLine& line, const tagDirectOp& op,
                               double seconds) {
    auto master = MakeMaster(kind, line, 0);
    if (!master->Open()) return {};
    std::vector<double> result = DirectTurn(*master, op, seconds);
    master->Close();
    return result;
}

} // namespace

const std::vector<tagDirectOp>& DirectOpList() {
    static const std::vector<tagDirectOp> ops = {
        {"read 1", "read1", doRead, 1},
        {"read 123", "read123", doRead, 123},
        {"write 123", "write123", doWrite, 123},
    };
    return ops;
}

bool DirectRequest(TBenchMaster& master, const tagDirectOp& op, uint16_t* values) {
    switch (op.Kind) {
    case doWrite:
        return master.Write(0, op.Quantity, values);
    case doReadRefused:
        return master.ReadRefused(RefusedFirst, op.Quantity);
    default:
        return master.Read(0, op.Quantity, values);
    }
}

std::vector<double> DirectTurn(TBenchMaster& master, const tagDirectOp& op, double seconds) {
    uint16_t values[125] = {};
    for (int i = 0; i < WarmUpRequests; ++i)
        if (!DirectRequest(master, op, values)) return {};
    std::vector<double> latencies;
    latencies.reserve(MaxRequests);
    TCpuWindow window;
    int64_t end = NowUs() + static_cast<int64_t>(seconds * 1e6);
    for (int64_t t0 = NowUs(); t0 < end && latencies.size() < MaxRequests;) {
        if (!DirectRequest(master, op, values)) return {};
        int64_t t1 = NowUs();
        latencies.push_back(static_cast<double>(t1 - t0));
        t0 = t1;
    }
    double count = static_cast<double>(latencies.size());
    return {count / window.WallSeconds(), Median(latencies), Percentile(latencies, 0.99),
            window.CpuSeconds() * 1e6 / count};
}

tagBenchLine SlaveLine(const TSlaveProcess& slave, bool rtu) {
    tagBenchLine line;
    line.Rtu = rtu;
    line.Port = slave.TcpPort();
    line.Device = slave.PtyPath();
    return line;
}

void RunDirect(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options, bool rtu) {
    const tagBenchLine line = SlaveLine(slave, rtu);
    const std::string prefix = rtu ? "rtu" : "tcp";
    for (const tagDirectOp& op : DirectOpList()) {
        std::string label = prefix + " " + op.Label;
        std::string key = prefix + "_" + op.Key;
        int first = report.AddRow(label, key + "_rate", "req/s");
        report.AddRow(label + " p50", key + "_p50", "us");
        report.AddRow(label + " p99", key + "_p99", "us");
        report.AddRow(label + " cpu", key + "_cpu", "us/req");
        RunRounds(report, first, options.Rounds, options.Masters, [&](TMasterKind kind) {
            return OpenedTurn(kind, line, op, options.DirectSeconds);
        });
    }
    if (!rtu) return;
    // The library beside a floor that waits as it does: what the wait itself costs.
    tagBenchLine waiting = line;
    waiting.FloorWaits = true;
    const tagDirectOp& op = DirectOpList().front();
    const int first = report.AddRow("rtu read 1, floor polls", "rtu_read1_polls_rate", "req/s");
    report.AddRow("rtu read 1, floor polls cpu", "rtu_read1_polls_cpu", "us/req");
    const unsigned masters = options.Masters & (1u << mkQuenda | 1u << mkFloor);
    RunRounds(report, first, options.Rounds, masters, [&](TMasterKind kind) {
        std::vector<double> result = OpenedTurn(kind, waiting, op, options.DirectSeconds);
        if (result.size() < 4) return result;
        return std::vector<double>{result[0], result[3]};
    });
    report.AddNote("rtu read 1, floor polls: the floor waits for each answer in poll() on the "
                   "line and on an eventfd before it reads, as the library does so that a close "
                   "ends a wait at once");
}

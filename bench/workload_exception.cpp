#include <vector>

#include "measure.h"
#include "quenda.h"
#include "quenda_channel.h"
#include "workloads.h"

namespace {

constexpr int16_t ExceptionChannel = 0;

const tagDirectOp NormalRead = {"read 1", "read1", doRead, 1};
const tagDirectOp RefusedRead = {"exception", "exception", doReadRefused, 1};

// One master's turn: a normal read of one register and a read the slave refuses, each for
// half the time, in an order that alternates with the round so that a drift of the machine
// does not always fall on the same one. The refused read's DirectTurn values, then its rate
// over the normal read's.
std::vector<double> ExceptionTurn(TBenchMaster& master, double seconds, bool refusedFirst) {
    std::vector<double> normal, refused;
    if (refusedFirst) refused = DirectTurn(master, RefusedRead, seconds / 2);
    normal = DirectTurn(master, NormalRead, seconds / 2);
    if (!refusedFirst) refused = DirectTurn(master, RefusedRead, seconds / 2);
    if (normal.empty() || refused.empty()) return {};
    std::vector<double> result = refused;
    result.push_back(refused[0] / normal[0]);
    return result;
}

} // namespace

void RunException(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    tagBenchLine line;
    line.Port = slave.TcpPort();
    // Without the option the library would wait out its time-out for every refused read.
    TQuendaOption exceptions(ExceptionChannel + 1, QUENDA_OPTION_EXCEPTIONS, 1);
    if (!exceptions.Stored()) return;
    int first = report.AddRow("tcp exception", "tcp_exception_rate", "req/s");
    report.AddRow("tcp exception p50", "tcp_exception_p50", "us");
    report.AddRow("tcp exception p99", "tcp_exception_p99", "us");
    report.AddRow("tcp exception cpu", "tcp_exception_cpu", "us/req");
    report.AddRow("tcp exception / read 1", "tcp_exception_vs_read", "ratio");
    int round = 0;
    RunRounds(report, first, options.Rounds, options.Masters, [&](TMasterKind kind) {
        auto master = MakeMaster(kind, line, ExceptionChannel);
        if (!master->Open()) return std::vector<double>{};
        std::vector<double> result =
            ExceptionTurn(*master, options.DirectSeconds, round++ % 2 != 0);
        master->Close();
        return result;
    });
}

#include <unistd.h>

#include <cstdio>

#include "syscall_count.h"
#include "workloads.h"

namespace {

constexpr int ShortRun = 100;
constexpr int LongRun = 1100;
constexpr double ShownCalls = 0.05; // a call made less often than this per exchange is left out

std::string RunnerPath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// "quenda: sendto 1, poll 1, recvfrom 1": the calls one master makes per exchange.
std::string Breakdown(TMasterKind kind, const std::map<std::string, double>& calls) {
    std::string text = MasterName(kind);
    const char* separator = ": ";
    for (const auto& [name, count] : calls) {
        if (name == "total" || count < ShownCalls) continue;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.3g", separator, name.c_str(), count);
        text += part;
        separator = ", ";
    }
    return text;
}

} // namespace

void RunSyscalls(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    const std::string runner = RunnerPath();
    const int shortRun = options.Rounds > 2 ? ShortRun : ShortRun / 2;
    const int longRun = options.Rounds > 2 ? LongRun : LongRun / 2;
    for (bool rtu : {false, true}) {
        const tagBenchLine line = SlaveLine(slave, rtu);
        const std::string prefix = rtu ? "rtu" : "tcp";
        for (const tagDirectOp& op : DirectOpList()) {
            if (op.Kind == doReadRefused) continue;
            const std::string label = prefix + " " + op.Label;
            const int row = report.AddRow(label + " syscalls", prefix + "_" + op.Key + "_syscalls",
                                          "calls/req");
            std::string note = label + " system calls per exchange (strace -c)";
            for (int k = 0; k < MasterKinds; ++k) {
                const auto kind = static_cast<TMasterKind>(k);
                if ((options.Masters & 1u << kind) == 0) continue;
                const auto calls = CallsPerExchange(runner, kind, line, op, shortRun, longRun);
                if (calls.count("total") == 0) {
                    note += std::string(" - ") + MasterName(kind) + ": not counted (strace?)";
                    continue;
                }
                report.Add(row, kind, calls.at("total"));
                note += " - " + Breakdown(kind, calls);
            }
            report.AddNote(note);
        }
    }
}

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "measure.h"
#include "slave_process.h"
#include "syscall_count.h"
#include "targets.h"
#include "workloads.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: quenda-bench [--slave PATH] [--quick] [--rounds N] [--only LIST]\n"
                 "                    [--masters LIST]\n"
                 "Runs the workloads (LIST of tcp,rtu,poll,idle,scale,exception,bus,paced,\n"
                 "inflight,syscalls) with the masters (LIST of quenda,libmodbus,floor)\n"
                 "against the bench slaves and prints the table, the targets and a last\n"
                 "line of name=value pairs.\n");
}

// A bit per master named in a comma-separated list; 0 when a name is unknown.
unsigned ParseMasters(const std::string& list) {
    unsigned mask = 0;
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = std::min(list.find(',', at), list.size());
        std::string name = list.substr(at, comma - at);
        int kind = 0;
        while (kind < MasterKinds && name != MasterName(static_cast<TMasterKind>(kind)))
            ++kind;
        if (kind == MasterKinds) return 0;
        mask |= 1u << kind;
        at = comma + 1;
    }
    return mask;
}

bool ParseArguments(int argc, char** argv, std::string& slavePath, tagBenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--quick") {
            options.Rounds = 2;
            options.DirectSeconds = 0.1;
            options.PollSeconds = 0.15;
            options.IdleRounds = options.ScaleRounds = options.SlowRounds = 1;
            options.IdleSeconds = options.ScaleSeconds = 0.3;
            options.LinkSeconds = 0.5;
        } else if (arg == "--slave" && hasValue) {
            slavePath = argv[++i];
        } else if (arg == "--rounds" && hasValue) {
            options.Rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--only" && hasValue) {
            options.Workloads = argv[++i];
        } else if (arg == "--masters" && hasValue) {
            options.Masters = ParseMasters(argv[++i]);
            if (options.Masters == 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

bool Wanted(const tagBenchOptions& options, const std::string& workload) {
    return ("," + options.Workloads + ",").find("," + workload + ",") != std::string::npos;
}

// 255 channels and 255 host masters want more descriptors than the usual soft limit.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The runner's own folder, where the helper programs are built beside it.
std::string ProgramFolder(const char* argv0) {
    std::string self = argv0;
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], SyscallTurnFlag) == 0) return RunSyscallTurn(argc, argv);
    tagBenchOptions options;
    options.Programs = ProgramFolder(argv[0]);
    std::string slavePath = options.Programs + "/quenda-bench-slave";
    if (!ParseArguments(argc, argv, slavePath, options)) {
        Usage();
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    TSlaveProcess slave;
    if (!slave.Start(slavePath)) {
        std::fprintf(stderr, "quenda-bench: cannot start the slave %s\n", slavePath.c_str());
        return 1;
    }
    TReport report;
    int64_t t0 = NowUs();
    auto phase = [&](const char* name) {
        std::fprintf(stderr, "[%5.1f s] %s\n", (NowUs() - t0) / 1e6, name);
    };
    using TRun = void (*)(TReport&, TSlaveProcess&, const tagBenchOptions&);
    const std::pair<const char*, TRun> workloads[] = {
        {"tcp",
         [](TReport& r, TSlaveProcess& s, const tagBenchOptions& o) { RunDirect(r, s, o, false); }},
        {"rtu",
         [](TReport& r, TSlaveProcess& s, const tagBenchOptions& o) { RunDirect(r, s, o, true); }},
        {"poll", RunPolling},
        {"idle", RunIdle},
        {"scale", RunScale},
        {"exception", RunException},
        {"bus", RunBus},
        {"paced", RunPaced},
        {"inflight", RunInFlight},
        {"syscalls", RunSyscalls},
    };
    for (const auto& workload : workloads) {
        if (!Wanted(options, workload.first)) continue;
        phase(workload.first);
        workload.second(report, slave, options);
    }
    phase("done");
    report.PrintTable(stdout);
    std::printf("\n");
    std::string verdicts = PrintTargets(report, stdout);
    std::printf("%srun_seconds=%.1f %s\n", verdicts.c_str(), (NowUs() - t0) / 1e6,
                report.Pairs().c_str());
    return 0;
}

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "measure.h"
#include "slave_process.h"
#include "targets.h"
#include "workloads.h"

namespace {

void Usage() {
    std::fprintf(stderr, "usage: quenda-bench [--slave PATH] [--quick] [--rounds N]\n"
                         "Runs every workload against the bench slave and prints the table,\n"
                         "the targets and a last line of name=value pairs.\n");
}

bool ParseArguments(int argc, char** argv, std::string& slavePath, tagBenchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--slave" && i + 1 < argc) {
            slavePath = argv[++i];
        } else if (arg == "--rounds" && i + 1 < argc) {
            options.Rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--quick") {
            options = tagBenchOptions{2, 0.1, 0.15, 1, 0.3, 1, 0.3};
        } else {
            return false;
        }
    }
    return true;
}

// 255 channels and 255 host masters want more descriptors than the usual soft limit.
void RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string DefaultSlavePath(const char* argv0) {
    std::string self = argv0;
    size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
           "/quenda-bench-slave";
}

} // namespace

int main(int argc, char** argv) {
    std::string slavePath = DefaultSlavePath(argv[0]);
    tagBenchOptions options;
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
    phase("direct requests over TCP");
    RunDirect(report, slave, options, false);
    phase("direct requests over RTU on a pty");
    RunDirect(report, slave, options, true);
    phase("polling");
    RunPolling(report, slave, options);
    phase("idle");
    RunIdle(report, slave, options);
    phase("scale");
    RunScale(report, slave, options);
    phase("done");
    report.PrintTable(stdout);
    std::printf("\n");
    std::string verdicts = PrintTargets(report, stdout);
    std::printf("%srun_seconds=%.1f %s\n", verdicts.c_str(), (NowUs() - t0) / 1e6,
                report.Pairs().c_str());
    return 0;
}

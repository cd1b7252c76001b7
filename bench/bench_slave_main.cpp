#include <csignal>
#include <cstdio>

#include "bench_slave.h"

// The benchmark's slave process; see TBenchSlave. It prints its ports and pty on the first
// line, then serves until its stdin ends.
int main() {
    std::signal(SIGPIPE, SIG_IGN);
    TBenchSlave slave;
    if (!slave.Start()) {
        std::fprintf(stderr, "bench slave: cannot set up its listeners or pty\n");
        return 1;
    }
    std::printf("%s\n", slave.Greeting().c_str());
    std::fflush(stdout);
    slave.Run();
    return 0;
}

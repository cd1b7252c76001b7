// libmodbus as the slave, for the rows that compare masters against an independent one:
// the tests' libmodbus slave in a process of its own. Greeting "tcp=PORT"; 'c' on stdin
// answers the count of requests it has received; its stdin ending ends it.
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "libmodbus_slave.h"

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    auto slave = TLibmodbusSlave::Tcp();
    std::printf("tcp=%d\n", slave->Port());
    std::fflush(stdout);
    unsigned long long received = 0;
    char command;
    while (read(0, &command, 1) == 1) {
        if (command != 'c') continue;
        // The slave keeps every request; taking them here bounds its memory. One that lands
        // between the two calls goes uncounted: at most one a window, nothing at these rates.
        received += slave->Requests().size();
        slave->ClearRequests();
        std::printf("%llu\n", received);
        std::fflush(stdout);
    }
    return 0;
}

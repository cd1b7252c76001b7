#include "slave_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "measure.h"

TSlaveProcess::~TSlaveProcess() {
    if (FToSlave >= 0) close(FToSlave); // the slave ends when its stdin ends
    if (FFromSlave >= 0) close(FFromSlave);
    if (FPid <= 0) return;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) return;
        SleepUs(10000);
    }
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
}

bool TSlaveProcess::Start(const std::string& path) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    FPid = fork();
    if (FPid < 0) return false;
    if (FPid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    FToSlave = in[1];
    FFromSlave = out[0];
    std::string greeting;
    if (!ReadLine(greeting, 5000)) return false;
    char pty[256] = {};
    return std::sscanf(greeting.c_str(), "tcp=%d silent=%d pty=%255s", &FTcpPort, &FSilentPort,
                       pty) == 3 &&
           (FPtyPath = pty, true);
}

bool TSlaveProcess::ReadLine(std::string& line, int timeoutMs) {
    line.clear();
    int64_t deadline = NowUs() + int64_t{timeoutMs} * 1000;
    while (NowUs() < deadline) {
        pollfd p{FFromSlave, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((deadline - NowUs()) / 1000) + 1) <= 0) continue;
        char c;
        if (read(FFromSlave, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

bool TSlaveProcess::Ask(char command, std::string& reply) {
    return write(FToSlave, &command, 1) == 1 && ReadLine(reply, 5000);
}

int64_t TSlaveProcess::Answered() {
    std::string reply;
    return Ask('c', reply) ? std::strtoll(reply.c_str(), nullptr, 10) : -1;
}

bool TSlaveProcess::DropSilent() {
    std::string reply;
    return Ask('d', reply) && reply == "dropped";
}

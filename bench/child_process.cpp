#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "measure.h"

TChildProcess::~TChildProcess() {
    if (FToChild >= 0) close(FToChild); // the child ends when its stdin ends
    if (FFromChild >= 0) close(FFromChild);
    if (FPid <= 0) return;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) return;
        SleepUs(10000);
    }
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
}

bool TChildProcess::Start(const std::string& path, const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    FPid = fork();
    if (FPid < 0) return false;
    if (FPid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    FToChild = in[1];
    FFromChild = out[0];
    std::string greeting;
    if (!ReadLine(greeting, 5000)) return false;
    std::istringstream fields(greeting);
    for (std::string field; fields >> field;) {
        size_t equals = field.find('=');
        if (equals != std::string::npos)
            FGreeting[field.substr(0, equals)] = field.substr(equals + 1);
    }
    return !FGreeting.empty();
}

std::string TChildProcess::Field(const std::string& name) const {
    auto it = FGreeting.find(name);
    return it != FGreeting.end() ? it->second : std::string();
}

bool TChildProcess::ReadLine(std::string& line, int timeoutMs) {
    line.clear();
    int64_t deadline = NowUs() + int64_t{timeoutMs} * 1000;
    while (NowUs() < deadline) {
        pollfd p{FFromChild, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>((deadline - NowUs()) / 1000) + 1) <= 0) continue;
        char c;
        if (read(FFromChild, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
    return false;
}

bool TChildProcess::Ask(char command, std::string& reply) {
    return FToChild >= 0 && write(FToChild, &command, 1) == 1 && ReadLine(reply, 5000);
}

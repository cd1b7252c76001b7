#include "syscall_count.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "measure.h"

namespace {

constexpr int64_t TurnLimitUs = 60000000;  // a traced loop that takes longer is given up
constexpr unsigned ChildAlarmSeconds = 90; // and the traced runner ends itself soon after

// The summary of `strace -c`: the calls column (the fourth) of every row, by the last
// column's name; the rows of the header and the rules do not begin with a number.
std::map<std::string, double> ParseSummary(const std::string& text) {
    std::map<std::string, double> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;)
            f.push_back(w);
        if (f.size() < 5 || (f[0][0] < '0' || f[0][0] > '9')) continue;
        calls[f.back()] += std::atof(f[3].c_str());
    }
    return calls;
}

// Everything the child writes until it ends or the limit passes, then its exit status.
bool Collect(pid_t pid, int from, std::string& text) {
    const int64_t end = NowUs() + TurnLimitUs;
    char buffer[4096];
    for (;;) {
        const int64_t left = (end - NowUs()) / 1000;
        pollfd p{from, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    // The output ends before the process does: its exit is waited for, bounded too.
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && NowUs() < end)
        SleepUs(1000);
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One traced run of the runner's child turn; the summary's calls by name.
std::map<std::string, double> TracedTurn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO); // strace -c writes its summary there
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    const bool ended = pid > 0 && Collect(pid, pipeFds[0], text);
    close(pipeFds[0]);
    return ended ? ParseSummary(text) : std::map<std::string, double>{};
}

} // namespace

std::map<std::string, double> CallsPerExchange(const std::string& runner, TMasterKind kind,
                                               const tagBenchLine& line, const tagDirectOp& op,
                                               int shortRun, int longRun) {
    int index = 0;
    while (index < static_cast<int>(DirectOpList().size()) && DirectOpList()[index].Key != op.Key)
        ++index;
    auto traced = [&](int requests) {
        return TracedTurn({"strace", "-f", "-c", runner, SyscallTurnFlag,
                           std::to_string(static_cast<int>(kind)), line.Rtu ? "1" : "0",
                           std::to_string(line.Port), line.Rtu ? line.Device : "-",
                           std::to_string(index), std::to_string(requests)});
    };
    const std::map<std::string, double> few = traced(shortRun);
    const std::map<std::string, double> many = traced(longRun);
    if (few.empty() || many.empty() || longRun <= shortRun) return {};
    std::map<std::string, double> perExchange;
    for (const auto& [name, calls] : many) {
        auto before = few.find(name);
        const double extra = calls - (before != few.end() ? before->second : 0);
        perExchange[name] = extra / (longRun - shortRun);
    }
    return perExchange;
}

int RunSyscallTurn(int argc, char** argv) {
    if (argc != 8) return 2;
    alarm(ChildAlarmSeconds);
    const auto kind = static_cast<TMasterKind>(std::atoi(argv[2]));
    tagBenchLine line;
    line.Rtu = std::atoi(argv[3]) != 0;
    line.Port = std::atoi(argv[4]);
    line.Device = argv[5];
    const size_t op = static_cast<size_t>(std::atoi(argv[6]));
    const int requests = std::atoi(argv[7]);
    if (kind < 0 || kind >= MasterKinds || op >= DirectOpList().size()) return 2;
    auto master = MakeMaster(kind, line, 0);
    if (!master->Open()) return 1;
    uint16_t values[125] = {};
    for (int i = 0; i < requests; ++i)
        if (!DirectRequest(*master, DirectOpList()[op], values)) return 1;
    master->Close();
    return 0;
}

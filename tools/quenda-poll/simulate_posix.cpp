/*
 * Runs the simulator as a child process. StartSimulator builds its arguments from the options,
 * spawns it with a pipe on its standard output, and writes the port or device it announces back
 * into the options, so it must run before they are used to open the line. The process id is the
 * state shared with StopSimulator, which ends and reaps the child.
 */
#include "simulate.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <regex>
#include <vector>

namespace {

pid_t SimulatorPid = -1;

std::string Directory(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Beside quenda-poll once installed, in the build tree's sibling folder, or on PATH.
std::string FindSimulator() {
    // The environment variable wins and is not checked here; a wrong path shows later as a
    // simulator that did not start.
    if (const char* given = std::getenv("QUENDA_SIM")) return given;
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir = Directory(std::string(self, static_cast<size_t>(n)));
        for (const std::string& candidate :
             {dir + "/quenda-sim", dir + "/../quenda-sim/quenda-sim"})
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "quenda-sim";
}

pid_t Spawn(const std::vector<std::string>& args, int& output) {
    int fds[2];
    // Close-on-exec drops both pipe ends in the child at exec; the copy dup2 puts on standard
    // output lacks the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the poll tool
        dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // With a write end still open here, a child that died would never show as end of file in
    // ReadFirstLine.
    close(fds[1]);
    output = fds[0];
    return pid;
}

// The simulator's first line names its port or device; read it within a few seconds.
std::string ReadFirstLine(int fd) {
    std::string line;
    // At most 100 waits of 50 ms, about 5 seconds; the result may be a partial line or hold more
    // than one.
    for (int tries = 0; tries < 100 && line.find('\n') == std::string::npos; ++tries) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[256];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        line.append(chunk, static_cast<size_t>(n));
    }
    return line;
}

} // namespace

std::string StartSimulator(tagPollOptions& o) {
    // The slaves polled, so that a list finds each one (slave 0 is every slave's).
    std::string slaves;
    // Slaves 0, 5 and 300 give "5"; a list with none in 1..247 falls back to slave 1.
    for (int slave : o.Slaves)
        if (slave >= 1 && slave <= 247)
            slaves += (slaves.empty() ? "" : ",") + std::to_string(slave);
    std::vector<std::string> args = {FindSimulator(), "--slave", slaves.empty() ? "1" : slaves};
    if (IsTcpLine(o)) args.insert(args.end(), {"--tcp", "--port", "0"});
    if (o.Gateway)
        args.insert(args.end(),
                    {"--tcp-framing", o.Transport == TTransport::Rtu ? "rtu" : "ascii"});
    else if (o.Transport != TTransport::Tcp)
        args.push_back(o.Transport == TTransport::Rtu ? "--rtu" : "--ascii");
    int output = -1;
    SimulatorPid = Spawn(args, output);
    // Covers a failed pipe or fork; a failed exec exits with 127, closes the pipe and ends in the
    // last branch below.
    if (SimulatorPid < 0) return "cannot start " + args[0];
    std::string line = ReadFirstLine(output);
    close(output); // the simulator's later output is not wanted
    std::smatch m;
    if (IsTcpLine(o) && std::regex_search(line, m, std::regex("port ([0-9]+)"))) {
        o.Target = "127.0.0.1";
        o.Port = std::atoi(m[1].str().c_str());
    } else if (!IsTcpLine(o) && std::regex_search(line, m, std::regex("on (/\\S+)"))) {
        o.Target = m[1].str();
    } else {
        StopSimulator();
        return "the simulator " + args[0] + " did not start";
    }
    return "";
}

void StopSimulator() {
    // With no child there is nothing to end, and kill with -1 would signal every process the user
    // may signal.
    if (SimulatorPid <= 0) return;
    kill(SimulatorPid, SIGTERM);
    // Bounded: two seconds, then it is killed.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(SimulatorPid, nullptr, WNOHANG) == SimulatorPid) {
            SimulatorPid = -1;
            return;
        }
        usleep(10000);
    }
    kill(SimulatorPid, SIGKILL);
    waitpid(SimulatorPid, nullptr, 0);
    SimulatorPid = -1;
}

#include "process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// A new empty file whose name ends with tag; the caller removes it.
std::string TempPath(const std::string& tag) {
    std::string path = "/tmp/quenda-tools-XXXXXX" + tag;
    int fd = mkstemps(&path[0], static_cast<int>(tag.size()));
    if (fd >= 0) close(fd);
    return path;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for pid up to timeoutMs, then kills it; its exit status or -1.
int WaitBounded(pid_t pid, int timeoutMs) {
    int status = 0;
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TTempFile::TTempFile(const std::string& text) : FPath(TempPath(".txt")) {
    std::ofstream(FPath) << text;
}

TTempFile::~TTempFile() {
    unlink(FPath.c_str());
}

tagRunResult RunProgram(const std::vector<std::string>& args, int timeoutMs) {
    std::string out = TempPath(".out"), err = TempPath(".err");
    tagRunResult result;
    pid_t pid = Spawn(args, out, err);
    if (pid > 0) result.Status = WaitBounded(pid, timeoutMs);
    result.Out = ReadText(out);
    result.Err = ReadText(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return result;
}

TBackground::TBackground(const std::vector<std::string>& args)
    : FOutPath(TempPath(".out")), FErrPath(TempPath(".err")) {
    FPid = Spawn(args, FOutPath, FErrPath);
}

TBackground::~TBackground() {
    Stop();
    unlink(FOutPath.c_str());
    unlink(FErrPath.c_str());
}

std::string TBackground::FirstLine(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        std::string text = ReadText(FOutPath);
        size_t end = text.find('\n');
        if (end != std::string::npos) return text.substr(0, end);
        usleep(10000);
    }
    return "";
}

std::string TBackground::Output() const {
    return ReadText(FOutPath);
}

std::string TBackground::Errors() const {
    return ReadText(FErrPath);
}

void TBackground::Signal(int signal) const {
    if (FPid > 0) kill(FPid, signal);
}

int TBackground::WaitExit(int timeoutMs) {
    for (int waited = 0; FPid > 0 && waited <= timeoutMs; waited += 10) {
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        usleep(10000);
    }
    return FPid > 0 ? -1 : FStatus;
}

std::string TBackground::Stop(int* status) {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        FStatus = WaitBounded(FPid, 5000);
        FPid = -1;
    }
    if (status) *status = FStatus;
    return ReadText(FOutPath);
}

TSimulator::TSimulator(const std::vector<std::string>& extra)
    : FProcess([&] {
          std::vector<std::string> args = {QUENDA_SIM_PATH, "--static", "--duration", "120"};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
      }()) {
    std::string line = FProcess.FirstLine();
    std::smatch m;
    if (std::regex_search(line, m, std::regex("port ([0-9]+)")))
        FPort = std::atoi(m[1].str().c_str());
    if (std::regex_search(line, m, std::regex("on (/\\S+)"))) FDevice = m[1].str();
}

#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// What a finished program left: its exit status (-1 when it had to be killed) and output.
struct tagRunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs a program to its end, killing it (by its pid) after timeoutMs.
tagRunResult RunProgram(const std::vector<std::string>& args, int timeoutMs = 30000);

// A program left running in the background, e.g. quenda-sim; stopped by its pid with
// SIGTERM when the object goes.
class TBackground {
public:
    explicit TBackground(const std::vector<std::string>& args);
    ~TBackground();
    TBackground(const TBackground&) = delete;
    TBackground& operator=(const TBackground&) = delete;
    // Waits (bounded) for the first line of output and returns it.
    std::string FirstLine(int timeoutMs = 5000);
    // Stops it and returns its whole standard output and its exit status.
    std::string Stop(int* status = nullptr);
    // Its standard output and standard error so far.
    std::string Output() const;
    std::string Errors() const;
    void Signal(int signal) const;
    // Waits up to timeoutMs for it to end by itself; its exit status (128 + signal when
    // killed by one), or -1 while it still runs.
    int WaitExit(int timeoutMs);

private:
    pid_t FPid = -1;
    std::string FOutPath;
    std::string FErrPath;
    int FStatus = -1;
};

// quenda-sim in the background with --static memory and the extra arguments; its TCP
// port or pseudo-terminal path read from its first line.
class TSimulator {
public:
    explicit TSimulator(const std::vector<std::string>& extra);
    int Port() const { return FPort; }
    const std::string& Device() const { return FDevice; }
    // Stops it; its --log lines, if asked for.
    std::string Stop() { return FProcess.Stop(); }
    // Its output so far (the start line and --log lines).
    std::string Output() const { return FProcess.Output(); }

private:
    TBackground FProcess;
    int FPort = 0;
    std::string FDevice;
};

std::string ReadText(const std::string& path);

// A temporary file holding text, removed when the object goes.
class TTempFile {
public:
    explicit TTempFile(const std::string& text);
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

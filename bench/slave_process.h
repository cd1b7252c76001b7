#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>

// The bench slave run as a child process, driven through its stdin and stdout.
class TSlaveProcess {
public:
    TSlaveProcess() = default;
    ~TSlaveProcess();
    TSlaveProcess(const TSlaveProcess&) = delete;
    TSlaveProcess& operator=(const TSlaveProcess&) = delete;

    // Starts the program at path and reads its greeting; false when either fails.
    bool Start(const std::string& path);
    // Requests answered so far; -1 when the slave does not reply.
    int64_t Answered();
    // Closes every connection of the silent port, waking the masters waiting on it.
    bool DropSilent();

    int TcpPort() const { return FTcpPort; }
    int SilentPort() const { return FSilentPort; }
    const std::string& PtyPath() const { return FPtyPath; }

private:
    // Sends a one-byte command and reads the reply line (bounded wait).
    bool Ask(char command, std::string& reply);
    bool ReadLine(std::string& line, int timeoutMs);

    pid_t FPid = -1;
    int FToSlave = -1;
    int FFromSlave = -1;
    int FTcpPort = 0;
    int FSilentPort = 0;
    std::string FPtyPath;
};

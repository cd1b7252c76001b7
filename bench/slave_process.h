#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"

// A slave of the bench run as a child process (the bench slave, or the libmodbus one): its
// greeting names its ports and pty, and it counts the requests it answers.
class TSlaveProcess {
public:
    // Starts the program at path and reads its greeting; false when either fails.
    bool Start(const std::string& path, const std::vector<std::string>& args = {});
    // Requests answered so far; -1 when the slave does not reply.
    int64_t Answered();
    // Closes every connection of the silent port, waking the masters waiting on it.
    bool DropSilent();

    int TcpPort() const { return FTcpPort; }
    int SilentPort() const { return FSilentPort; }
    const std::string& PtyPath() const { return FPtyPath; }

private:
    TChildProcess FProcess;
    int FTcpPort = 0;
    int FSilentPort = 0;
    std::string FPtyPath;
};

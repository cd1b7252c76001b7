#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A helper program of the bench run as a child process: its first line of output is a
// greeting of name=value fields, after that it answers one-byte commands on its stdin with
// one line each. Its stdin ending tells it to end; the destructor waits for that (bounded)
// and kills it by its pid otherwise.
class TChildProcess {
public:
    TChildProcess() = default;
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // Starts the program at path with args and reads its greeting; false when either fails.
    bool Start(const std::string& path, const std::vector<std::string>& args = {});
    // A field of the greeting; empty when it had none of that name.
    std::string Field(const std::string& name) const;
    // Sends a one-byte command and reads the reply line (bounded wait).
    bool Ask(char command, std::string& reply);

private:
    bool ReadLine(std::string& line, int timeoutMs);

    pid_t FPid = -1;
    int FToChild = -1;
    int FFromChild = -1;
    std::map<std::string, std::string> FGreeting;
};

#include "slave_process.h"

#include <cstdlib>

bool TSlaveProcess::Start(const std::string& path, const std::vector<std::string>& args) {
    if (!FProcess.Start(path, args)) return false;
    FTcpPort = std::atoi(FProcess.Field("tcp").c_str());
    FSilentPort = std::atoi(FProcess.Field("silent").c_str());
    FPtyPath = FProcess.Field("pty");
    return FTcpPort > 0 || !FPtyPath.empty();
}

int64_t TSlaveProcess::Answered() {
    std::string reply;
    return FProcess.Ask('c', reply) ? std::strtoll(reply.c_str(), nullptr, 10) : -1;
}

bool TSlaveProcess::DropSilent() {
    std::string reply;
    return FProcess.Ask('d', reply) && reply == "dropped";
}

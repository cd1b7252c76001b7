#pragma once
#include <map>
#include <string>

#include "bench_master.h"
#include "workloads.h"

// System calls per exchange of one master's loop of direct requests, counted by strace in
// a child run of the runner itself: (the calls of a long loop - those of a short one) /
// the difference in requests, so that starting, opening and closing cancel out. By
// system call name, with "total" for all; empty when strace is missing or a run failed.
std::map<std::string, double> CallsPerExchange(const std::string& runner, TMasterKind kind,
                                               const tagBenchLine& line, const tagDirectOp& op,
                                               int shortRun, int longRun);

// The child's side: "--syscall-turn KIND RTU PORT DEVICE OP REQUESTS" (OP an index of
// DirectOpList) opens the master, makes the requests and exits 0, or 1 when one failed.
constexpr const char* SyscallTurnFlag = "--syscall-turn";
int RunSyscallTurn(int argc, char** argv);

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "report.h"
#include "slave_process.h"

// How long the runner measures: rounds of every workload and the length of one master's
// turn in a round. Every loop is also bounded by a number of requests.
struct tagBenchOptions {
    int Rounds = 7;
    double DirectSeconds = 0.2;
    double PollSeconds = 0.4;
    int IdleRounds = 3;
    double IdleSeconds = 0.5;
    int ScaleRounds = 3;
    double ScaleSeconds = 0.6;
    unsigned Masters = 7; // a bit per TMasterKind
    std::string Workloads = "tcp,rtu,poll,idle,scale,exception,bus,paced,inflight,syscalls";
    std::string Programs; // the folder of the helper programs (slaves, relay)
    // Over the slow lines (paced serial, a link with latency) each turn is long and steady.
    int SlowRounds = 3;
    double LinkSeconds = 1.0;
};

// A workload's rows with one of the library's cycle pauses set: Pause ms on every channel,
// or KeepOption for the default.
struct tagPauseCase {
    const char* Label;
    const char* Key;
    int32_t Pause;
};

// Each adds its rows to report and fills them with rounds of the three masters.
void RunDirect(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options, bool rtu);
void RunPolling(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);
void RunIdle(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);
void RunScale(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);
void RunException(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);
// A shared bus with a dead slave, with and without QUENDA_OPTION_SILENT_SKIP.
void RunBus(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);
// RTU reads over the bench slave's pty behind a relay paced at 9600 and 115200 baud.
void RunPaced(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);
// Polls with requests in flight (QUENDA_OPTION_IN_FLIGHT) against a libmodbus slave, over a
// link with latency and straight on loopback.
void RunInFlight(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);

// One turn of polling a page of 1000 holding registers of line's slave, counted by slave
// (CountedWindow's values) after settleUs: the library's channel with a busy pause and
// requests in flight (KeepOption: the default) or a host's loop of nine reads.
std::vector<double> QuendaPolling(TSlaveProcess& slave, const tagBenchLine& line, int32_t busyPause,
                                  int32_t inFlight, double seconds, int64_t settleUs);
std::vector<double> LoopPolling(TSlaveProcess& slave, TMasterKind kind, const tagBenchLine& line,
                                double seconds, int64_t settleUs);

// A direct request a master repeats: a read or a write from address 0, or a read of the
// slave's refused range, answered by an exception.
enum TDirectKind { doRead, doWrite, doReadRefused };
struct tagDirectOp {
    const char* Label;
    const char* Key;
    TDirectKind Kind;
    int Quantity;
};
// One master's turn of op: requests per second, median and 99th percentile latency in µs,
// CPU µs per request; nothing when a request failed, so that a broken turn adds no sample.
std::vector<double> DirectTurn(TBenchMaster& master, const tagDirectOp& op, double seconds);
// The bench slave's line for the tcp or the rtu rows: its TCP port or its pseudo-terminal.
tagBenchLine SlaveLine(const TSlaveProcess& slave, bool rtu);
// The direct requests of the tcp and rtu rows, and one of them made once.
const std::vector<tagDirectOp>& DirectOpList();
bool DirectRequest(TBenchMaster& master, const tagDirectOp& op, uint16_t* values);
// The system calls per exchange of every master on the direct rows, counted by strace.
void RunSyscalls(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options);

// Requests per second as the slave counts them, process CPU µs per request and per cent of
// one core, over a window while the masters keep the slave busy.
std::vector<double> CountedWindow(TSlaveProcess& slave, double seconds);
// Adds the three rows that CountedWindow fills; returns the first.
int AddCountedRows(TReport& report, const std::string& label, const std::string& key);
// The lines of count channels to the given port, one slave address each (1..247 repeated).
std::vector<tagBenchLine> TcpLines(int port, int count, int timeoutMs);

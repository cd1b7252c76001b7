#include "measure.h"
#include "workloads.h"

std::vector<double> CountedWindow(TSlaveProcess& slave, double seconds) {
    int64_t before = slave.Answered();
    TCpuWindow window;
    SleepUs(static_cast<int64_t>(seconds * 1e6));
    double cpu = window.CpuSeconds();
    double wall = window.WallSeconds();
    double requests = static_cast<double>(slave.Answered() - before);
    if (before < 0 || requests <= 0) return {};
    return {requests / wall, cpu * 1e6 / requests, 100.0 * cpu / wall};
}

int AddCountedRows(TReport& report, const std::string& label, const std::string& key) {
    int first = report.AddRow(label, key + "_rate", "req/s");
    report.AddRow(label + " cpu", key + "_cpu", "us/req");
    report.AddRow(label + " cpu total", key + "_core", "%core");
    return first;
}

std::vector<tagBenchLine> TcpLines(int port, int count, int timeoutMs) {
    std::vector<tagBenchLine> lines(static_cast<size_t>(count));
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].Port = port;
        lines[i].Slave = static_cast<int>(i % 247 + 1);
        lines[i].TimeoutMs = timeoutMs;
    }
    return lines;
}

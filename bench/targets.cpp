#include "targets.h"

namespace {

struct tagTarget {
    const char* Key;  // row
    bool VsLibmodbus; // the ratio to libmodbus, else to the floor; ignored when Absolute
    bool Absolute;    // QUENDA's own median against Bound
    bool AtLeast;     // the value must be >= Bound, else <= Bound
    double Bound;
};

const tagTarget Targets[] = {
    {"tcp_read1_rate", true, false, true, 1.3},
    {"tcp_read1_rate", false, false, true, 0.9},
    {"tcp_read123_rate", true, false, true, 1.3},
    {"tcp_read123_rate", false, false, true, 0.9},
    {"rtu_read1_rate", true, false, true, 1.3},
    {"rtu_read1_rate", false, false, true, 0.9},
    {"rtu_read123_rate", true, false, true, 1.3},
    {"rtu_read123_rate", false, false, true, 0.9},
    {"tcp_read1_cpu", true, false, false, 0.75},
    {"tcp_read123_cpu", true, false, false, 0.75},
    {"tcp_write123_cpu", true, false, false, 0.75},
    {"rtu_read1_cpu", true, false, false, 0.75},
    {"rtu_read123_cpu", true, false, false, 0.75},
    {"rtu_write123_cpu", true, false, false, 0.75},
    // Client CPU per request beside the raw loop's, and the system calls per exchange
    // (strace -c): a send, a wait and a read over TCP after the request's look at the line.
    {"tcp_read1_cpu", false, false, false, 1.1},
    {"tcp_read123_cpu", false, false, false, 1.1},
    {"tcp_write123_cpu", false, false, false, 1.1},
    {"rtu_read1_cpu", false, false, false, 1.1},
    {"rtu_read123_cpu", false, false, false, 1.1},
    {"rtu_write123_cpu", false, false, false, 1.1},
    {"tcp_read1_syscalls", false, true, false, 3.05},
    {"tcp_read123_syscalls", false, true, false, 3.05},
    {"tcp_write123_syscalls", false, true, false, 3.05},
    {"idle_waiting_per_channel", false, true, false, 1.0},
    {"poll_rate", true, false, true, 1.0},
    // With the cycle pauses of 0 and exception answers on (channel options).
    {"idle255_closed_p0", false, true, false, 1.0},
    {"poll_p0_rate", true, false, true, 0.9},
    {"scale_p0_cpu", true, false, false, 1.1},
    {"tcp_exception_vs_read", false, true, true, 0.9},
    // Requests in flight: over 10 ms each way, and on loopback against the libmodbus slave.
    {"poll_d10_n8_rate_over_n1", false, true, true, 4.0},
    {"poll_d10_n16_rate_over_n1", false, true, true, 7.0},
    {"poll_d10_n16_rate", true, false, true, 7.0},
    {"poll_lo_n8_rate", true, false, true, 1.5},
    {"poll_d10_n8_cpu_over_n1", false, true, false, 1.0},
    {"poll_lo_n8_cpu_over_n1", false, true, false, 1.0},
    // Serial lines at their real speed: a share of the wire's limit, and not below libmodbus
    // beyond the 1 % these rows repeat to (both masters wait for the same characters).
    {"paced9600_read1_wire", false, true, true, 0.95},
    {"paced9600_read123_wire", false, true, true, 0.95},
    {"paced115200_read1_wire", false, true, true, 0.95},
    {"paced115200_read123_wire", false, true, true, 0.95},
    {"paced9600_read1_rate", true, false, true, 0.99},
    {"paced9600_read123_rate", true, false, true, 0.99},
    {"paced115200_read1_rate", true, false, true, 0.99},
    {"paced115200_read123_rate", true, false, true, 0.99},
};

} // namespace

std::string PrintTargets(const TReport& report, std::FILE* out) {
    std::string pairs;
    for (const tagTarget& t : Targets) {
        const TMasterKind base = t.VsLibmodbus ? mkLibmodbus : mkFloor;
        const std::string what = t.Absolute ? "quenda" : t.VsLibmodbus ? "Q/L" : "Q/F";
        // A row left out of the run (--only, --masters) has no verdict: a 0 in its place
        // would meet every upper bound.
        const bool measured =
            report.Measured(t.Key, mkQuenda) && (t.Absolute || report.Measured(t.Key, base));
        const double value = !measured    ? 0
                             : t.Absolute ? report.MedianOf(t.Key, mkQuenda)
                                          : report.Ratio(t.Key, base);
        const bool met = t.AtLeast ? value >= t.Bound : value <= t.Bound;
        char shown[32] = "-";
        if (measured) std::snprintf(shown, sizeof shown, "%.4g", value);
        std::fprintf(out, "target %-26s %-6s %s %-5g %-9s %s\n", t.Key, what.c_str(),
                     t.AtLeast ? ">=" : "<=", t.Bound, shown,
                     !measured ? "not run"
                     : met     ? "met"
                               : "MISSED");
        if (!measured) continue;
        pairs += "target_" + std::string(t.Key) + "_" +
                 (t.Absolute      ? "abs"
                  : t.VsLibmodbus ? "vs_libmodbus"
                                  : "vs_floor") +
                 "=" + (met ? "1 " : "0 ");
    }
    return pairs;
}

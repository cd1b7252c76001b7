// Serial lines at their real speed: the bench slave's pseudo-terminal behind a relay that
// passes each character after its time on the wire, read by each master at 9600 and 115200
// baud, beside the wire's limit.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "measure.h"
#include "wake_latency.h"
#include "workloads.h"

namespace {

constexpr int BitsPerCharacter = 10; // start, 8 data, stop: no parity, one stop bit
constexpr int RequestCharacters = 8; // slave, function, address, quantity, CRC
constexpr int WarmUpReads = 2;
constexpr int MaxReads = 100000;
constexpr double MinReads = 4; // a turn lasts at least this many exchanges at the limit

const int Bauds[] = {9600, 115200};
const int Quantities[] = {1, 123};

int AnswerCharacters(int quantity) {
    return 5 + 2 * quantity; // slave, function, byte count, the registers, CRC
}

// Exchanges per second the characters alone allow, request and answer; the silent gaps of
// 3.5 characters between frames are not counted.
double WireLimit(int baud, int quantity) {
    return baud / double(BitsPerCharacter * (RequestCharacters + AnswerCharacters(quantity)));
}

// Reads per second over one turn; nothing when a read failed.
std::vector<double> PacedTurn(TBenchMaster& master, int quantity, double seconds) {
    uint16_t values[125];
    for (int i = 0; i < WarmUpReads; ++i)
        if (!master.Read(0, quantity, values)) return {};
    TCpuWindow window;
    const int64_t end = NowUs() + static_cast<int64_t>(seconds * 1e6);
    int reads = 0;
    for (; reads < MaxReads && NowUs() < end; ++reads)
        if (!master.Read(0, quantity, values)) return {};
    return {reads / window.WallSeconds()};
}

void RunBaud(TReport& report, const tagBenchOptions& options, const std::string& device, int baud) {
    tagBenchLine line;
    line.Rtu = true;
    line.Device = device;
    line.Baud = baud;
    for (int quantity : Quantities) {
        const std::string label =
            "rtu " + std::to_string(baud) + " read " + std::to_string(quantity);
        const std::string key = "paced" + std::to_string(baud) + "_read" + std::to_string(quantity);
        const int first = report.AddRow(label, key + "_rate", "req/s");
        report.AddRow(label + " / wire", key + "_wire", "ratio");
        const double limit = WireLimit(baud, quantity);
        const double seconds = std::max(2.5 * options.DirectSeconds, MinReads / limit);
        RunRounds(report, first, options.SlowRounds, options.Masters, [&](TMasterKind kind) {
            auto master = MakeMaster(kind, line, 0);
            std::vector<double> rate;
            if (master->Open()) rate = PacedTurn(*master, quantity, seconds);
            master->Close();
            if (rate.empty()) return rate;
            return std::vector<double>{rate[0], rate[0] / limit};
        });
    }
}

} // namespace

void RunPaced(TReport& report, TSlaveProcess& slave, const tagBenchOptions& options) {
    // The rows measure the line, not how long an idle processor takes to wake for each
    // pseudo-terminal hop of the bench's rig.
    TWakeLatency awake;
    for (int baud : Bauds) {
        TChildProcess relay;
        if (!relay.Start(options.Programs + "/quenda-bench-relay",
                         {"pace", std::to_string(baud), std::to_string(BitsPerCharacter),
                          slave.PtyPath()})) {
            std::fprintf(stderr, "quenda-bench: the paced relay did not start\n");
            return;
        }
        RunBaud(report, options, relay.Field("pty"), baud);
    }
    char note[200];
    std::snprintf(note, sizeof note,
                  "rtu BAUD read N / wire: the rate over BAUD / ((%d + 5 + 2 N) characters x %d "
                  "bits), request and answer, the 3.5-character gaps not counted",
                  RequestCharacters, BitsPerCharacter);
    report.AddNote(note);
    report.AddNote(awake.Held() ? "rtu BAUD rows: processors kept out of deep idle states while "
                                  "they ran (/dev/cpu_dma_latency 0)"
                                : "rtu BAUD rows: processors free to sleep between characters (" +
                                      awake.Why() +
                                      "); each pseudo-terminal hop then waits "
                                      "for one to wake");
}

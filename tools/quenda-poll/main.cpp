// quenda-poll: a command-line Modbus master built on the public API of libquenda.so.
#include <cstdio>
#include <vector>

#include "channel.h"
#include "identify.h"
#include "live_poll.h"
#include "one_shot.h"
#include "poll_options.h"
#include "simulate.h"
#include "stop.h"
#include "trace_print.h"
#include "values.h"

namespace {

int Complain(const std::string& message, int status) {
    std::fprintf(stderr, "quenda-poll: %s\n", message.c_str());
    return status;
}

// A run that is not the live poll: one request (or a few) through the direct requests.
int RunRequest(const tagPollOptions& o) {
    switch (o.Request) {
    case TRequest::ReportSlaveId:
        return RunReportSlaveId(o);
    case TRequest::Identify:
        return RunIdentify(o);
    case TRequest::MaskWrite:
        return RunMaskWrite(o);
    case TRequest::ReadWrite:
        return RunReadWrite(o);
    default:
        return o.Values.empty() ? RunOneShotRead(o) : RunOneShotWrite(o);
    }
}

// Configures, opens, runs the chosen mode and closes; the exit status.
int Run(const tagPollOptions& o) {
    std::string complaint = ConfigureChannel(o);
    bool poll = o.Values.empty() && !o.Once && o.Request == TRequest::Values;
    if (complaint.empty() && poll) complaint = AddPollItems(o);
    if (complaint.empty() && o.Trace && !EnableTrace()) complaint = "the trace was refused";
    if (!complaint.empty()) return Complain(complaint, 2);
    complaint = OpenChannel(o);
    int status = 1;
    if (!complaint.empty()) {
        Complain(complaint, 1);
    } else if (poll) {
        status = RunLivePoll(o); // its own wait sees Ctrl-C
    } else {
        // The request waits inside the library: Ctrl-C closes the channel under it.
        SetAbandonHook(CloseChannel);
        status = RunRequest(o);
        SetAbandonHook(nullptr);
    }
    CloseChannel();
    return status;
}

// Values are checked before anything is opened, so a typo sends nothing.
std::string CheckValues(const tagPollOptions& o) {
    std::vector<uint16_t> words;
    std::vector<uint8_t> bits;
    return EncodeValues(o, words, bits);
}

} // namespace

int main(int argc, char** argv) {
    tagPollOptions options;
    bool help = false;
    std::string complaint = ParsePollOptions(argc, argv, options, help);
    if (help || options.Version) {
        std::fputs(help ? PollUsage() : "quenda-poll " QUENDA_POLL_VERSION "\n", stdout);
        return 0;
    }
    if (complaint.empty()) complaint = CheckValues(options);
    if (!complaint.empty()) return Complain(complaint + " (see quenda-poll --help)", 2);
    InstallStopHandlers(options.Duration, options.Quiet);
    if (options.Simulate) {
        complaint = StartSimulator(options);
        if (!complaint.empty()) return Complain(complaint, 1);
    }
    int status = Run(options);
    StopSimulator();
    return status;
}

#include "sim_slave.h"

#include <csignal>
#include <cstdio>

#include "protocol/codecs.h"
#include "sim_pdu.h"

namespace {
volatile std::sig_atomic_t StopSignal = 0;
extern "C" void OnStopSignal(int) {
    StopSignal = 1;
}
} // namespace

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN); // a client that went away is seen by send's result
}

TSimSlave::TSimSlave(const tagSimOptions& options)
    : FOptions(options), FStart(std::chrono::steady_clock::now()) {}

bool TSimSlave::StopRequested() const {
    if (StopSignal) return true;
    if (FOptions.Duration <= 0) return false;
    std::chrono::duration<double> run = std::chrono::steady_clock::now() - FStart;
    return run.count() >= FOptions.Duration;
}

void TSimSlave::Log(const char* direction, const ByteString& frame) const {
    if (!FOptions.Log) return;
    ByteString hex;
    BytesToHex(frame, hex);
    std::printf("%s %s\n", direction, hex.c_str());
    std::fflush(stdout);
}

ByteString TSimSlave::Answer(TSimFraming framing, const tagSimRequest& request) {
    if (request.Slave != FOptions.Slave) return ByteString();
    if (!FOptions.Static) {
        auto elapsed = std::chrono::steady_clock::now() - FStart;
        FMemory.Animate(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    uint8_t slave = static_cast<uint8_t>(FOptions.Slave);
    return FrameAnswer(framing, request, AnswerPdu(FMemory, slave, request.Pdu));
}

bool TSimSlave::Serve(TSimFraming framing, ByteString& buffer, ByteString& out) {
    // Each step removes at least one byte or stops, so this ends within buffer's size.
    for (size_t guard = buffer.size() + 1; guard > 0; --guard) {
        tagSimRequest request;
        ByteString before = buffer;
        TTakeResult result = TakeRequest(framing, buffer, request);
        if (result == TTakeResult::Broken) return false;
        if (result == TTakeResult::NeedMore) return true;
        if (result != TTakeResult::Taken) continue;
        Log("request", before.substr(0, before.size() - buffer.size()));
        ByteString answer = Answer(framing, request);
        if (!answer.empty()) Log("answer ", answer);
        out += answer;
    }
    return true;
}

#include "sim_slave.h"

#include <csignal>
#include <cstdio>

#include "protocol/codecs.h"
#include "sim_memory_file.h"
#include "sim_pdu.h"

namespace {
volatile std::sig_atomic_t StopSignal = 0;
extern "C" void OnStopSignal(int) {
    StopSignal = 1;
}

// Functions a slave carries out when they come to the broadcast address.
bool IsWrite(const ByteString& pdu) {
    int function = pdu.empty() ? 0 : ByteAt(pdu, 0);
    return function == 5 || function == 6 || function == 15 || function == 16 || function == 22;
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
    : FOptions(options), FDice(options.Faults), FStart(std::chrono::steady_clock::now()) {}

std::string TSimSlave::Prepare() {
    TSimMemory preset;
    if (!FOptions.MemoryFile.empty()) {
        std::string error = LoadMemoryFile(FOptions.MemoryFile, preset);
        if (!error.empty()) return error;
    }
    for (int id : FOptions.Slaves)
        FMemories[id] = preset;
    return "";
}

bool TSimSlave::StopRequested() const {
    if (StopSignal) return true;
    if (FOptions.Duration <= 0) return false;
    std::chrono::duration<double> run = std::chrono::steady_clock::now() - FStart;
    return run.count() >= FOptions.Duration;
}

std::string TSimSlave::Describe() const {
    return (FOptions.Slaves.size() == 1 ? "slave " : "slaves ") + FOptions.SlaveText;
}

void TSimSlave::Log(const char* direction, const ByteString& frame) const {
    ByteString hex;
    LogText(std::string(direction) + " " + BytesToHex(frame, hex));
}

void TSimSlave::LogText(const std::string& text) const {
    if (!FOptions.Log || text.empty()) return;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void TSimSlave::Animate(TSimMemory& memory) const {
    if (FOptions.Static) return;
    auto elapsed = std::chrono::steady_clock::now() - FStart;
    memory.Animate(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void TSimSlave::Broadcast(const tagSimRequest& request) {
    if (!IsWrite(request.Pdu)) {
        LogText("broadcast ignored: not a write, no answer");
        return;
    }
    for (auto& entry : FMemories) {
        Animate(entry.second);
        AnswerPdu(entry.second, static_cast<uint8_t>(entry.first), request.Pdu, FOptions.Identity);
    }
    LogText("broadcast applied to " + std::to_string(FMemories.size()) +
            (FMemories.size() == 1 ? " slave" : " slaves") + ", no answer");
}

void TSimSlave::Answer(TSimFraming framing, const tagSimRequest& request, TSimOutbox& out) {
    const bool tcp = framing == TSimFraming::Tcp;
    if (request.Slave == 0 && !tcp) return Broadcast(request);
    // On TCP unit 0 is the device itself, as many TCP devices take it: the first slave.
    auto found = FMemories.find(request.Slave == 0 ? FOptions.Slaves.front() : request.Slave);
    if (found == FMemories.end()) return; // another slave's request: silence, as on a bus
    tagSimVerdict verdict = FDice.Roll(request.Pdu);
    LogText(DescribeVerdict(verdict));
    if (verdict.Drop) return;
    ByteString pdu;
    if (verdict.Exception)
        pdu = ByteString{static_cast<char>(ByteAt(request.Pdu, 0) | 0x80),
                         static_cast<char>(verdict.Exception)};
    else {
        Animate(found->second);
        pdu = AnswerPdu(found->second, static_cast<uint8_t>(found->first), request.Pdu,
                        FOptions.Identity);
    }
    ByteString frame = FrameAnswer(framing, request, pdu);
    if (verdict.Corrupt) frame = CorruptFrame(framing, frame);
    Log("answer ", frame);
    out.Add(frame, verdict.DelayMs);
}

bool TSimSlave::Serve(TSimFraming framing, ByteString& buffer, TSimOutbox& out) {
    // Each step removes at least one byte or stops, so this ends within buffer's size.
    for (size_t guard = buffer.size() + 1; guard > 0; --guard) {
        tagSimRequest request;
        ByteString before = buffer;
        TTakeResult result = TakeRequest(framing, buffer, request);
        if (result == TTakeResult::Broken) return false;
        if (result == TTakeResult::NeedMore) return true;
        if (result != TTakeResult::Taken) continue;
        Log("request", before.substr(0, before.size() - buffer.size()));
        Answer(framing, request, out);
    }
    return true;
}

#include "protocol/pipelined_requests.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/clock.h"
#include "protocol/answer_check.h"
#include "protocol/codecs.h"
#include "protocol/frame_recognizer.h"
#include "protocol/function_codes.h"
#include "protocol/request_builder.h"
#include "protocol/request_errors.h"

namespace {
constexpr int32_t MaxTcpLength = 254; // the header's length: unit id and the longest PDU
constexpr size_t ChunkRoom = 4096;

enum class TSlotState {
    Due,     // its next attempt goes out at DueMs
    Waiting, // sent; its time-out ends at DueMs
    Done,
};

struct tagSlot {
    tagPipelinedRequest* Request = nullptr;
    uint16_t Id = 0;
    ByteString Frame;
    int32_t Sent = 0; // attempts begun
    TSlotState State = TSlotState::Done;
    int64_t DueMs = 0;
};

// The requests of one window, from the first send to the last outcome. Answers are cut
// out of the byte stream by their headers' lengths, so several in one chunk, or one split
// over chunks, each reach the request whose id they carry.
class TPipeline {
public:
    TPipeline(const tagRequestLink& link, std::vector<tagPipelinedRequest>& requests);
    void Run();

private:
    void Prepare(tagSlot& slot);
    void Send(tagSlot& slot, int64_t now);
    void Fail(tagSlot& slot, int error, int64_t now);
    void SendOrExpire(int64_t now);
    void FailWaiting(int64_t now);
    size_t Open() const; // requests not yet ended
    bool Pending() const;
    int64_t NextDue() const;
    void Take(const ByteString& chunk);
    void Match(const ByteString& frame);

    const tagRequestLink& FLink;
    std::vector<tagSlot> FSlots;
    ByteString FStream;
};

TPipeline::TPipeline(const tagRequestLink& link, std::vector<tagPipelinedRequest>& requests)
    : FLink(link), FSlots(requests.size()) {
    for (size_t i = 0; i < requests.size(); ++i) {
        FSlots[i].Request = &requests[i];
        Prepare(FSlots[i]);
    }
}

// Every attempt of a request sends the same bytes with the same transaction id, so a late
// answer to an earlier attempt is still its own.
void TPipeline::Prepare(tagSlot& slot) {
    tagPipelinedRequest& r = *slot.Request;
    r.Result = 0;
    r.Exception = 0;
    tagRequestRange range;
    range.WideAddresses = FLink.WideAddresses;
    if (FLink.WideAddresses) range.LastSlave = 255; // a TCP header carries the unit id
    ByteString adu;
    if (int error = BuildRequest(r.Slave, r.Function, r.Address, r.Quantity, r.Data, adu, range)) {
        r.Result = RequestErrorBase + error;
        return;
    }
    slot.Id = ++FLink.TransactionId;
    slot.Frame = WrapFrame(*FLink.SendFraming, adu, slot.Id);
    slot.State = TSlotState::Due;
    slot.DueMs = 0;
}

void TPipeline::Run() {
    // Only before the first send: later, waiting input is the answers of this window.
    DiscardInput(FLink.Line);
    // A lone request's answer is taken and acknowledged with the next request: only several
    // answers at once wait for each other's acknowledgements.
    const bool several = Open() > 1;
    if (several) FLink.Line.AcknowledgeEachAnswer(true);
    while (Pending()) { // ends: every attempt ends by its time-out, every request by its attempts
        SendOrExpire(NowMs64());
        if (!Pending()) break;
        ByteString chunk;
        const TTake take =
            FLink.Line.Up() ? FLink.Line.TakeChunk(NextDue(), ChunkRoom, chunk) : TTake::Failed;
        if (take == TTake::Bytes) {
            FLink.Trace(TTraceDirection::Received, chunk);
            Take(chunk);
        } else if (take == TTake::Failed) {
            // No answer can come: each request's next attempt (whose send will tell) after
            // the pause between attempts.
            FailWaiting(NowMs64());
            if (Pending())
                std::this_thread::sleep_for(std::chrono::milliseconds(MsUntil(NextDue())));
        }
    }
    if (several) FLink.Line.AcknowledgeEachAnswer(false);
}

void TPipeline::Send(tagSlot& slot, int64_t now) {
    ++slot.Sent;
    if (!SendFrame(FLink.Line, slot.Frame, FLink.Trace)) return Fail(slot, reSendFailed, now);
    slot.State = TSlotState::Waiting;
    slot.DueMs = now + std::max(FLink.Timeout, 0);
}

// The slave has said why with an exception: asking again gets the same answer.
void TPipeline::Fail(tagSlot& slot, int error, int64_t now) {
    if (slot.Sent >= std::max(slot.Request->Attempts, 1) || error == reException) {
        slot.Request->Result = RequestErrorBase + error;
        slot.State = TSlotState::Done;
        return;
    }
    slot.State = TSlotState::Due;
    slot.DueMs = now + std::max(FLink.RetryDelay, 0);
}

void TPipeline::SendOrExpire(int64_t now) {
    for (tagSlot& slot : FSlots) {
        if (slot.State == TSlotState::Waiting && now >= slot.DueMs) Fail(slot, reNoAnswer, now);
        if (slot.State == TSlotState::Due && now >= slot.DueMs) Send(slot, now);
    }
}

void TPipeline::FailWaiting(int64_t now) {
    for (tagSlot& slot : FSlots)
        if (slot.State == TSlotState::Waiting) Fail(slot, reNoAnswer, now);
}

size_t TPipeline::Open() const {
    return static_cast<size_t>(std::count_if(FSlots.begin(), FSlots.end(), [](const tagSlot& s) {
        return s.State != TSlotState::Done;
    }));
}

bool TPipeline::Pending() const {
    return Open() > 0;
}

int64_t TPipeline::NextDue() const {
    int64_t due = INT64_MAX;
    for (const tagSlot& slot : FSlots)
        if (slot.State != TSlotState::Done) due = std::min(due, slot.DueMs);
    return due;
}

// A header that cannot be a Modbus TCP answer's leaves no way to find the next frame: what
// was collected is dropped, and the requests still open are answered by their next
// attempts.
void TPipeline::Take(const ByteString& chunk) {
    FStream += chunk;
    while (FStream.size() > TcpHeaderLength) {
        const int32_t protocol = BytesToWord(FStream.substr(2, 2));
        const int32_t length = BytesToWord(FStream.substr(4, 2));
        if (protocol != 0 || length <= 0 || length > MaxTcpLength) {
            FStream.clear();
            return;
        }
        const size_t whole = TcpHeaderLength + static_cast<size_t>(length);
        if (FStream.size() < whole) return;
        Match(FStream.substr(0, whole));
        FStream.erase(0, whole);
    }
}

// An answer for a request already answered, or with an id never sent, is thrown away. One
// that the recognizer or the checks refuse is as it would be for a lone request: a frame
// that is no answer leaves the request waiting, a checked answer that fails ends the
// attempt.
void TPipeline::Match(const ByteString& frame) {
    const uint16_t id = static_cast<uint16_t>(BytesToWord(frame.substr(0, 2)));
    auto slot = std::find_if(FSlots.begin(), FSlots.end(), [id](const tagSlot& s) {
        return s.State != TSlotState::Done && s.Id == id;
    });
    if (slot == FSlots.end()) return;
    tagPipelinedRequest& r = *slot->Request;
    TFrameRecognizer recognizer(FLink.ReceiveFraming, r.Slave, id, r.Function, FLink.ExceptionsEnd);
    recognizer.Add(frame);
    if (recognizer.ExceptionCode() >= 0)
        r.Exception = r.Function * 256 + recognizer.ExceptionCode();
    if (!recognizer.Complete()) return;
    const int error =
        CheckAnswer(r.Slave, r.Function, r.Address, r.Quantity, recognizer.Answer(), r.Data);
    if (error == 0) {
        slot->State = TSlotState::Done;
    } else if (slot->State == TSlotState::Waiting) {
        Fail(*slot, error, NowMs64());
    }
}

// One after another, each as a lone request with its own attempts.
void RunInTurn(const tagRequestLink& link, std::vector<tagPipelinedRequest>& requests) {
    for (tagPipelinedRequest& r : requests) {
        tagRequestLink one = link;
        one.Retries = r.Attempts;
        r.Exception = 0;
        one.LastException = &r.Exception;
        r.Result = ExecuteRequest(one, r.Slave, r.Function, r.Address, r.Quantity, r.Data);
    }
}
} // namespace

bool CanPipeline(const tagRequestLink& link) {
    return link.SendFraming != nullptr && link.ReceiveFraming != nullptr &&
           link.SendFraming->SendsHeader && link.ReceiveFraming->StripsHeader &&
           !link.ReceiveFraming->Hex;
}

void ExecutePipelined(const tagRequestLink& link, std::vector<tagPipelinedRequest>& requests) {
    if (!CanPipeline(link)) return RunInTurn(link, requests);
    TPipeline pipeline(link, requests);
    pipeline.Run();
}

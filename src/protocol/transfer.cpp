#include "protocol/transfer.h"

#include <algorithm>

#include "base/clock.h"
#include "protocol/frame_recognizer.h"

namespace {
// Bounds of one ReceiveFrame call, so that bytes that keep arriving without ever forming
// a frame cannot keep it alive or growing for ever. The longest legal answer is ASCII
// text of 521 characters (":", 259 bytes as hexadecimal, CR LF); a call keeps at most
// twice that. On a line that renews the deadline with every chunk (serial), the whole
// call lasts at most the time-out plus the wire time of those 1042 characters: about
// 114 s at 110 baud, 1.3 s at 9600 baud. On TCP the time-out alone bounds it.
constexpr size_t MaxCollected = 2 * 521;
} // namespace

bool SendFrame(TLine& line, const ByteString& frame, const TFrameTrace& trace) {
    trace(TTraceDirection::Sent, frame);
    return line.Send(frame);
}

void DiscardInput(TLine& line) {
    line.Discard();
}

bool ReceiveFrame(TLine& line, const TFraming* framing, int slave, uint16_t transactionId,
                  int timeout, ByteString& answer, const TFrameTrace& trace,
                  TExceptionWatch* watch) {
    answer.clear();
    const int64_t wait = std::max(timeout, 0);
    const int64_t start = NowMs64();
    const int64_t limit = start + wait + line.ExtraWaitMs(MaxCollected);
    int64_t deadline = start + wait;
    TFrameRecognizer recognizer(framing, slave, transactionId, watch ? watch->Function : 0,
                                watch && watch->Ends);
    while (line.Up()) {
        ByteString chunk;
        const TTake take = line.TakeChunk(deadline, MaxCollected - recognizer.Collected(), chunk);
        if (take == TTake::Failed) break;
        if (take == TTake::Bytes) {
            trace(TTraceDirection::Received, chunk);
            deadline = std::min(NowMs64() + wait, limit);
            if (recognizer.Add(chunk)) break;
        }
        if (NowMs64() > deadline || recognizer.Collected() >= MaxCollected) break;
    }
    if (watch != nullptr) watch->Code = recognizer.ExceptionCode();
    if (!recognizer.Complete()) return false;
    answer = recognizer.Answer();
    return true;
}

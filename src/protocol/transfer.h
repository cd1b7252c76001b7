#pragma once
#include <cstdint>

#include "base/line.h"
#include "protocol/framing.h"

enum class TTraceDirection : int32_t { Sent = 0, Received = 1 };

// Sees every frame sent and every chunk received; does nothing when Fn is null.
struct TFrameTrace {
    void (*Fn)(const void* context, TTraceDirection direction, const ByteString& bytes) = nullptr;
    const void* Context = nullptr;
    void operator()(TTraceDirection direction, const ByteString& bytes) const {
        if (Fn != nullptr) Fn(Context, direction, bytes);
    }
};

// True when the whole frame was handed to the line.
bool SendFrame(TLine& line, const ByteString& frame, const TFrameTrace& trace);
// Throws away input left over from an earlier exchange, without blocking.
void DiscardInput(TLine& line);
// The slave's exception answer to one request: noticed always, an answer only when Ends.
struct TExceptionWatch {
    int Function = 0;  // the request's code; 0 notices nothing
    bool Ends = false; // the exception answer completes the call
    int Code = -1;     // out: the exception code noticed, -1 none
};

// Collects one answer for slave in the given framing (null: nothing is recognised) until
// timeout ms pass; true with answer = slave address + PDU. Ends at once when the line
// goes down.
bool ReceiveFrame(TLine& line, const TFraming* framing, int slave, uint16_t transactionId,
                  int timeout, ByteString& answer, const TFrameTrace& trace,
                  TExceptionWatch* watch = nullptr);

#pragma once
#include <cstdint>

#include "protocol/framing.h"
#include "protocol/transfer.h"

// What one request needs of its channel: the line, the framings the channel's transport
// and mode select, its settings and its transaction counter.
struct tagRequestLink {
    TLine& Line;
    const TFraming* SendFraming;    // null: the mode cannot be sent
    const TFraming* ReceiveFraming; // null: no answer can be recognised
    int32_t Timeout;
    int32_t RetryDelay;
    int32_t Retries;
    uint16_t& TransactionId;
    TFrameTrace Trace;
};

// Builds the request, sends it and checks its answer, with up to Retries attempts.
// Returns 0 or RequestErrorBase + the first failed check; data carries what is sent and,
// on success, what the answer hands back.
int32_t ExecuteRequest(const tagRequestLink& link, int slave, int function, int address,
                       int quantity, ByteString& data);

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
    bool ExceptionsEnd;     // an exception answer ends the request at once (code 140)
    bool Broadcast;         // a write to slave 0 is sent once and not awaited
    int32_t BroadcastDelay; // ms the slaves get to carry a broadcast out
    int32_t* LastException; // out: function * 256 + code of an exception answer noticed
    bool WideAddresses;     // addresses 1..65535, and unit ids up to 255 in Modbus TCP frames
};

// True for the write codes a slave 0 broadcast may carry.
bool IsBroadcastWrite(int function);

// Builds the request, sends it and checks its answer, with up to Retries attempts.
// Returns 0 or RequestErrorBase + the first failed check; data carries what is sent and,
// on success, what the answer hands back.
int32_t ExecuteRequest(const tagRequestLink& link, int slave, int function, int address,
                       int quantity, ByteString& data);

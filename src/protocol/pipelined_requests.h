#pragma once
#include <cstdint>
#include <vector>

#include "base/byte_string.h"
#include "protocol/request.h"

// One request of several in flight at once, with its own attempts and outcome.
struct tagPipelinedRequest {
    int Slave = 0;
    int Function = 0;
    int Address = 0;
    int Quantity = 0;
    int32_t Attempts = 1;
    ByteString Data;       // what is sent; on success, what the answer hands back
    int32_t Result = 0;    // 0 or RequestErrorBase + the first failed check, as ExecuteRequest
    int32_t Exception = 0; // function * 256 + code of an exception answer noticed, 0 none
};

// True when the link's frames carry a transaction id both ways (Modbus TCP framing), so
// that answers can be told apart whatever their order.
bool CanPipeline(const tagRequestLink& link);

// Sends every request before awaiting any answer and matches the answers to them by
// transaction id in whatever order they come. Each request has its own time-out from its
// own send and its own attempts; an answer with an id not awaited is thrown away. Without
// transaction ids (CanPipeline false) the requests run one after another instead. The
// link's Retries and LastException play no part: each request carries its own.
void ExecutePipelined(const tagRequestLink& link, std::vector<tagPipelinedRequest>& requests);

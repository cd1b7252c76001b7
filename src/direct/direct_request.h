#pragma once
#include <cstdint>
#include <functional>

#include "base/byte_string.h"

class TModbusMaster;

// The codes a direct request adds to its function's base, besides the request codes.
enum TDirectError : int32_t {
    deBufferSize = 1, // the buffer cannot hold the quantity
    deDataLength = 2, // the answer's data has a length the quantity does not allow
    deQuantity = 3,   // more registers answered than asked; a negative quantity to write
    deNotOpen = 4,
    deStarted = 5,
    deStopped = 6,     // handed to the worker, which was stopped before it carried it out
    deMoreFollows = 7, // device identification: still "more follows" after the last request
};

// One direct request: the function's error base, its Modbus function code and arguments.
struct tagDirectCall {
    int32_t Base;
    int Function;
    int32_t Slave;
    int32_t Address;
    int32_t Quantity;
};

// Fills the data to send; 0 or a code that ends the request before anything is sent.
using TDirectPrepare = std::function<int32_t(ByteString& data)>;
// Takes the answer's data after a successful exchange; 0 or a code.
using TDirectFinish = std::function<int32_t(const ByteString& data)>;

// The pattern all six share: refuse a closed or started channel, prepare (may be empty),
// exchange with the channel's framing, finish (may be empty). With OptDirectWhileStarted a
// started channel's worker does the exchange and the finish. Returns 0 or base + the
// first code. Touches none of the channel's status fields.
int32_t RunDirectRequest(TModbusMaster& master, const tagDirectCall& call,
                         const TDirectPrepare& prepare, const TDirectFinish& finish);

// A null buffer holds nothing, whatever size the host gave.
inline uint16_t UsableSize(const void* values, uint16_t valuesSize) {
    return values == nullptr ? 0 : valuesSize;
}

// A read: the exchange, then store(data, quantity, values, valuesSize) takes the answer.
template <typename T, typename Store>
int32_t RunDirectRead(TModbusMaster& master, const tagDirectCall& call, T* values,
                      uint16_t valuesSize, Store store) {
    valuesSize = UsableSize(values, valuesSize);
    return RunDirectRequest(master, call, nullptr, [&](const ByteString& data) {
        return store(data, call.Quantity, values, valuesSize);
    });
}

// A write: pack(quantity, values, valuesSize, data) builds the data before the exchange.
template <typename T, typename Pack>
int32_t RunDirectWrite(TModbusMaster& master, const tagDirectCall& call, const T* values,
                       uint16_t valuesSize, Pack pack) {
    valuesSize = UsableSize(values, valuesSize);
    return RunDirectRequest(
        master, call,
        [&](ByteString& data) { return pack(call.Quantity, values, valuesSize, data); }, nullptr);
}

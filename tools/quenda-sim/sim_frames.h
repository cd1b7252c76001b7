#pragma once
#include <cstddef>

#include "base/byte_string.h"

// How the simulated slave frames its traffic.
enum class TSimFraming { Tcp, Rtu, Ascii };

// One request taken from the bytes received so far: the slave (unit) address, the PDU and,
// for TCP, the transaction identifier to answer with.
struct tagSimRequest {
    int Slave = 0;
    int TransactionId = 0;
    ByteString Pdu;
};

// What a stream parser found at the front of the buffer.
enum class TTakeResult {
    NeedMore, // nothing complete yet
    Taken,    // a request was taken out of the buffer
    Dropped,  // unusable bytes were discarded; call again
    Broken,   // the stream cannot be resynchronised (TCP: close the connection)
};

// Each takes one request from the front of buffer, removing the bytes it used.
TTakeResult TakeRtuRequest(ByteString& buffer, tagSimRequest& request);
TTakeResult TakeAsciiRequest(ByteString& buffer, tagSimRequest& request);
TTakeResult TakeTcpRequest(ByteString& buffer, tagSimRequest& request);
TTakeResult TakeRequest(TSimFraming framing, ByteString& buffer, tagSimRequest& request);

// The complete frame that carries the answer pdu for request.
ByteString FrameAnswer(TSimFraming framing, const tagSimRequest& request, const ByteString& pdu);

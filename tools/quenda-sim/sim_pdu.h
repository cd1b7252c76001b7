#pragma once
#include "base/byte_string.h"
#include "sim_memory.h"

// Modbus exception codes the simulated slave answers with.
enum TSimException : uint8_t {
    seIllegalFunction = 1,
    seIllegalAddress = 2,
    seIllegalValue = 3,
};

// Carries out one request PDU (function code + data) on memory and returns the answer PDU:
// the normal answer, or the function code with bit 7 set and an exception code, as a
// device answers a request it cannot serve.
ByteString AnswerPdu(TSimMemory& memory, uint8_t slave, const ByteString& request);

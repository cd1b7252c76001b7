#pragma once
#include "base/byte_string.h"
#include "sim_memory.h"

struct tagSimIdentity;

// Modbus exception codes the simulated slave answers with.
enum TSimException : uint8_t {
    seIllegalFunction = 1,
    seIllegalAddress = 2,
    seIllegalValue = 3,
};

// Carries out one request PDU (function code + data) on memory and returns the answer PDU:
// the normal answer, or the function code with bit 7 set and an exception code, as a
// device answers a request it cannot serve.
// Device identification (43/14) with the identity given, or the default one.
ByteString AnswerPdu(TSimMemory& memory, uint8_t slave, const ByteString& request,
                     const tagSimIdentity& identity);
ByteString AnswerPdu(TSimMemory& memory, uint8_t slave, const ByteString& request);

#pragma once
#include <cstdint>

// What the answer to a function code looks like; one place decides it for the recogniser
// (the length to expect) and for the answer checks.
enum class TAnswerShape {
    Unknown,   // never recognised, exception answers included
    ByteCount, // 1-4, 17: byte count n, then n data bytes
    Echo,      // 5, 6: address and value echoed
    Diag,      // 8: sub-function and data
    WriteEcho, // 15, 16: address and quantity echoed
    MaskEcho,  // 22: address and both masks echoed
    Status,    // 7: one status byte
};

TAnswerShape AnswerShape(int function);

// Length of an answer (slave address + PDU, no checksum) with this function code, given
// its third byte; -1 for a code whose answers are never recognised.
int AnswerLength(uint8_t function, uint8_t byteCount);

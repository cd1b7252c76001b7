#pragma once
#include <cstddef>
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

// Positions in an answer (slave address + PDU), counted from 0.
constexpr size_t AnswerSlave = 0;
constexpr size_t AnswerFunction = 1;
constexpr size_t AnswerByteCount = 2; // read answers; the status byte of code 7
constexpr size_t AnswerData = 3;      // read answers: the first data byte
constexpr size_t AnswerFirstWord = 2; // echo answers: the echoed address (or sub-function)
constexpr size_t AnswerSecondWord = 4;
// Nothing shorter than slave, function code and two more bytes is an answer.
constexpr size_t ShortestAnswer = 4;
// An exception answer: slave, the request's code with the exception bit, exception code.
constexpr size_t ExceptionAnswerLength = 3;
constexpr size_t AnswerExceptionCode = 2;

TAnswerShape AnswerShape(int function);

// Length of an answer (slave address + PDU, no checksum) of this shape, given its byte
// count; -1 for the shape whose answers are never recognised.
int ShapeLength(TAnswerShape shape, uint8_t byteCount);
// The same for a function code, given the answer's third byte.
int AnswerLength(uint8_t function, uint8_t byteCount);

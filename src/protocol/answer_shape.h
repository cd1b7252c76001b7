#pragma once
#include <cstddef>
#include <cstdint>

#include "base/byte_string.h"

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
    DeviceId,  // 43/14: an 8-byte head, then as many objects (id, length, bytes) as it counts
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
// Slave address + PDU of any answer: a PDU has at most 253 bytes in every framing (the RTU
// frame's 256 bytes, the TCP ADU's 260).
constexpr size_t MaxAnswerLength = 254;

// A device identification answer: MEI type, read code, conformity level, "more follows"
// (0xFF: more objects to ask for from the next object id on), next object id, the number of
// objects, then the objects from DeviceIdObjects on.
constexpr size_t DeviceIdMeiType = 2;
constexpr size_t DeviceIdReadCode = 3;
constexpr size_t DeviceIdConformity = 4;
constexpr size_t DeviceIdObjectCount = 7;
constexpr size_t DeviceIdObjects = 8;
constexpr uint8_t DeviceIdMoreFollows = 0xFF;

TAnswerShape AnswerShape(int function);

// Length of an answer (slave address + PDU, no checksum) of this shape, given its byte
// count; -1 for the shape whose answers are never recognised; for DeviceId its head, which
// its objects follow.
int ShapeLength(TAnswerShape shape, uint8_t byteCount);
// The same for a function code, given the answer's third byte.
int AnswerLength(uint8_t function, uint8_t byteCount);

// Walks the objects of a device identification answer from position at (the start of an
// object's id), left of them to go, over the objects whose id and length are in answer;
// at and left move past each. False once an object would end beyond MaxAnswerLength.
bool WalkDeviceIdObjects(const ByteString& answer, size_t& at, int& left);

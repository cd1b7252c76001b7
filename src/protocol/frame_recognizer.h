#pragma once
#include <cstdint>

#include "base/byte_string.h"
#include "protocol/framing.h"

// Recognises one answer for one slave in the bytes collected so far, chunk by chunk, with
// no I/O of its own. Bytes are never dropped from the front, so noise before an answer or
// a surplus byte after it keeps the frame from completing; so do a wrong checksum, a
// foreign slave, a function code without a known answer length (exceptions included) and,
// on TCP, a header with another transaction id.
class TFrameRecognizer {
public:
    // A null framing recognises nothing. With a function code, the slave's exception
    // answer to it (the code with the exception bit, one exception code, a good checksum
    // and on TCP the header) is noticed; it completes the frame only when exceptionEnds.
    TFrameRecognizer(const TFraming* framing, int slave, uint16_t transactionId, int function = 0,
                     bool exceptionEnds = false);

    // Appends a chunk and examines all collected bytes: the step that finds the header
    // also tests completeness. True once complete; later chunks change nothing.
    bool Add(const ByteString& chunk);
    bool Complete() const { return FStage == TStage::Complete; }
    // Bytes kept so far (a TCP header, once dropped, no longer counts).
    size_t Collected() const { return FBytes.size(); }
    // Slave address + PDU without checksum, header or text form; empty until complete.
    ByteString Answer() const;
    // The exception code of an exception answer noticed so far, -1 when none.
    int ExceptionCode() const { return FExceptionCode; }

private:
    // Each stage waits for enough bytes, then moves on, completes or rules the frame out.
    enum class TStage {
        Prefix,      // text: the bytes must begin with the prefix
        TcpHeader,   // TCP: a header with our transaction id covering exactly what is there
        Head,        // slave address and a function code with a known answer length
        ObjectsHead, // binary 43/14: the head that counts the objects
        Objects,     // binary 43/14: each object's id and length, until all are counted
        Length,      // binary: exactly the expected length with a good checksum
        Suffix,      // text: the suffix after a run whose checksum is good
        Complete,
        Dead, // no further byte can make this a frame
    };

    void Examine();
    TStage Step(); // the stage the collected bytes lead to from FStage
    TStage StepPrefix();
    TStage StepTcpHeader();
    TStage StepHead();
    TStage StepObjectsHead();
    TStage StepObjects();
    TStage StepLength();
    TStage StepSuffix();
    TStage StepTextHead();
    bool IsException(uint8_t function) const;
    TStage ExceptionFound(uint8_t code);
    void DecodeText();
    // Text: the characters between prefix and suffix (or the end) pair up evenly.
    bool EvenRun() const;

    const TFraming* FFraming;
    int FSlave;
    uint16_t FTransactionId;
    int FFunction;
    bool FExceptionEnds;
    bool FException = false; // the head read as an exception answer to FFunction
    int FExceptionCode = -1;
    TStage FStage;
    ByteString FBytes;
    size_t FExpected = 0; // binary: the length the function code implies (43/14: so far)
    int FObjectsLeft = 0; // binary 43/14: objects whose length is still to be read
    ByteString FDecoded;  // text: the pairs of hexadecimal digits after the prefix so far
    size_t FPrefix = 0;   // text: lengths of prefix and suffix, and the checksum digits
    size_t FSuffix = 0;
    size_t FSumDigits = 0;
};

#pragma once
#include <cstdint>

#include "base/byte_string.h"
#include "protocol/framing.h"

// Recognises one answer for one slave in the bytes collected so far, chunk by chunk, with
// no I/O of its own. Bytes are never dropped from the front, so noise before an answer or
// a surplus byte after it keeps the frame from completing; so do a wrong checksum, a
// foreign slave, a function code without a known answer length (exceptions included) and,
// on TCP, a header with another transaction id.
class TLegacyFrameRecognizer {
public:
    // A null framing recognises nothing.
    TLegacyFrameRecognizer(const TFraming* framing, int slave, uint16_t transactionId);

    // Appends a chunk and examines all collected bytes: the pass that finds the header
    // also tests completeness. True once complete; later chunks change nothing.
    bool Add(const ByteString& chunk);
    bool Complete() const { return FComplete; }
    size_t Collected() const { return FBytes.size(); }
    // Slave address + PDU without checksum, header or text form; empty until complete.
    ByteString Answer() const;

private:
    void ExamineText();
    void ExamineBinary();
    void StripHeader();

    const TFraming* FFraming;
    int FSlave;
    uint16_t FTransactionId;
    ByteString FBytes;
    bool FStarted = false;
    bool FHeaderSeen = false;
    bool FHeaderStripped = false;
    size_t FExpected = 0; // binary framings: the length the function code implies
    bool FComplete = false;
};

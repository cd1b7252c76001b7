#pragma once
#include <cstdint>

#include "base/byte_string.h"

enum class TChecksum { None, Crc16, Lrc };

// What sets one framing apart from the others; everything else about sending a request
// and recognising its answer is shared.
struct TFraming {
    const char* Prefix; // the text in front of an ASCII frame
    const char* Suffix; // the text after it
    bool Hex;           // slave address, PDU and checksum travel as hexadecimal text
    TChecksum Checksum; // appended after the PDU
    bool SendsHeader;   // requests carry the transaction / protocol / length header
    bool StripsHeader;  // answers lose that header again (only a transport 2 channel)
};

extern const TFraming RtuFraming;
extern const TFraming AsciiFraming;
extern const TFraming TcpFraming;
// A transport other than 1 and 2: TCP frames go out, answers never lose their header.
extern const TFraming UnknownTcpFraming;

// The framing ExecuteRequest wraps a request in; null for a serial channel whose mode is
// neither ASCII (1) nor RTU (2).
const TFraming* SendFraming(int transport, int mode);
// The framing ReceiveFrame recognises an answer in; null when nothing can be recognised.
const TFraming* ReceiveFraming(int transport, int mode);

size_t ChecksumLength(TChecksum checksum);
// True when the last ChecksumLength bytes of frame are the checksum of the ones before.
bool ChecksumGood(TChecksum checksum, const ByteString& frame);
// Slave address + PDU wrapped for the line: checksum, hexadecimal text, prefix and suffix
// or the TCP header with transactionId.
ByteString WrapFrame(const TFraming& framing, const ByteString& adu, uint16_t transactionId);

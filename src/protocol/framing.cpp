#include "protocol/framing.h"

#include "protocol/codecs.h"

//                                       prefix suffix  hex    checksum          header
//                                       sent/stripped
const TFraming RtuFraming = {"", "", false, TChecksum::Crc16, false, false};
const TFraming AsciiFraming = {":", "\r\n", true, TChecksum::Lrc, false, false};
const TFraming TcpFraming = {"", "", false, TChecksum::None, true, true};
const TFraming UnknownTcpFraming = {"", "", false, TChecksum::None, true, false};

const TFraming* SendFraming(int transport, int mode) {
    if (transport != 1) return transport == 2 ? &TcpFraming : &UnknownTcpFraming;
    if (mode == 1) return &AsciiFraming;
    return mode == 2 ? &RtuFraming : nullptr;
}

// The answer's framing follows mode first: an ASCII mode is recognised as ASCII text
// whatever the transport.
const TFraming* ReceiveFraming(int transport, int mode) {
    if (mode == 1) return &AsciiFraming;
    if (mode != 2) return nullptr;
    if (transport == 1) return &RtuFraming;
    return transport == 2 ? &TcpFraming : &UnknownTcpFraming;
}

size_t ChecksumLength(TChecksum checksum) {
    switch (checksum) {
    case TChecksum::Crc16:
        return 2;
    case TChecksum::Lrc:
        return 1;
    case TChecksum::None:
        break;
    }
    return 0;
}

bool ChecksumGood(TChecksum checksum, const ByteString& frame) {
    const size_t length = ChecksumLength(checksum);
    if (frame.size() < length) return false;
    const ByteString body = frame.substr(0, frame.size() - length);
    const ByteString sum = frame.substr(frame.size() - length);
    switch (checksum) {
    case TChecksum::Crc16:
        return Crc16(body) == BytesToWord(sum);
    case TChecksum::Lrc:
        return Lrc(body) == ByteAt(sum, 0);
    case TChecksum::None:
        break;
    }
    return true;
}

ByteString WrapFrame(const TFraming& framing, const ByteString& adu, uint16_t transactionId) {
    ByteString frame = adu;
    if (framing.Checksum == TChecksum::Crc16) frame += WordToBytes(Crc16(adu));
    if (framing.Checksum == TChecksum::Lrc) frame.push_back(static_cast<char>(Lrc(adu)));
    if (framing.Hex) {
        ByteString text;
        frame = BytesToHex(frame, text);
    }
    frame = framing.Prefix + frame + framing.Suffix;
    if (framing.SendsHeader)
        frame = WordToBytes(transactionId) + WordToBytes(0) +
                WordToBytes(static_cast<int32_t>(frame.size())) + frame;
    return frame;
}

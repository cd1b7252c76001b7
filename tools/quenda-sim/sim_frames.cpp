#include "sim_frames.h"

#include "protocol/codecs.h"

namespace {

// The length of an RTU request with CRC as its function code implies, or 0 while the
// bytes seen do not tell yet.
size_t RtuRequestLength(const ByteString& b) {
    if (b.size() < 2) return 0;
    switch (ByteAt(b, 1)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        return 8;
    case 15:
    case 16:
        return b.size() < 7 ? 0 : 9 + ByteAt(b, 6);
    case 22:
        return 10;
    case 23:
        return b.size() < 11 ? 0 : 13 + ByteAt(b, 10);
    case 43:
        return 7; // MEI type, read code, object id
    default:
        return 4; // functions without data (7, 11, 12, 17) and unknown ones
    }
}

bool CrcMatches(const ByteString& frame) {
    ByteString body = frame.substr(0, frame.size() - 2);
    return WordToBytes(Crc16(body)) == frame.substr(frame.size() - 2);
}

} // namespace

TTakeResult TakeRtuRequest(ByteString& buffer, tagSimRequest& request) {
    size_t length = RtuRequestLength(buffer);
    if (length == 0 || buffer.size() < length) return TTakeResult::NeedMore;
    if (!CrcMatches(buffer.substr(0, length))) {
        buffer.erase(0, 1); // resynchronise on the next byte
        return TTakeResult::Dropped;
    }
    request.Slave = ByteAt(buffer, 0);
    request.TransactionId = 0;
    request.Pdu = buffer.substr(1, length - 3);
    buffer.erase(0, length);
    return TTakeResult::Taken;
}

TTakeResult TakeAsciiRequest(ByteString& buffer, tagSimRequest& request) {
    size_t start = buffer.find(':');
    if (start == ByteString::npos) {
        buffer.clear(); // nothing here can begin a frame
        return TTakeResult::NeedMore;
    }
    buffer.erase(0, start);
    size_t end = buffer.find("\r\n");
    if (end == ByteString::npos) return TTakeResult::NeedMore;
    ByteString bytes;
    HexToBytes(buffer.substr(1, end - 1), bytes);
    buffer.erase(0, end + 2);
    if (bytes.size() < 3 ||
        Lrc(bytes.substr(0, bytes.size() - 1)) != ByteAt(bytes, bytes.size() - 1))
        return TTakeResult::Dropped;
    request.Slave = ByteAt(bytes, 0);
    request.TransactionId = 0;
    request.Pdu = bytes.substr(1, bytes.size() - 2);
    return TTakeResult::Taken;
}

TTakeResult TakeTcpRequest(ByteString& buffer, tagSimRequest& request) {
    if (buffer.size() < 7) return TTakeResult::NeedMore;
    int protocol = ByteAt(buffer, 2) * 256 + ByteAt(buffer, 3);
    size_t length = ByteAt(buffer, 4) * 256u + ByteAt(buffer, 5);
    if (protocol != 0 || length < 2 || length > 254) return TTakeResult::Broken;
    if (buffer.size() < 6 + length) return TTakeResult::NeedMore;
    request.TransactionId = ByteAt(buffer, 0) * 256 + ByteAt(buffer, 1);
    request.Slave = ByteAt(buffer, 6);
    request.Pdu = buffer.substr(7, length - 1);
    buffer.erase(0, 6 + length);
    return TTakeResult::Taken;
}

TTakeResult TakeRequest(TSimFraming framing, ByteString& buffer, tagSimRequest& request) {
    switch (framing) {
    case TSimFraming::Rtu:
        return TakeRtuRequest(buffer, request);
    case TSimFraming::Ascii:
        return TakeAsciiRequest(buffer, request);
    default:
        return TakeTcpRequest(buffer, request);
    }
}

ByteString FrameAnswer(TSimFraming framing, const tagSimRequest& request, const ByteString& pdu) {
    ByteString body = ByteString(1, static_cast<char>(request.Slave)) + pdu;
    switch (framing) {
    case TSimFraming::Rtu:
        return body + WordToBytes(Crc16(body));
    case TSimFraming::Ascii: {
        ByteString hex;
        BytesToHex(body + ByteString(1, static_cast<char>(Lrc(body))), hex);
        return ":" + hex + "\r\n";
    }
    default:
        return WordToBytes(request.TransactionId) + WordToBytes(0) +
               WordToBytes(static_cast<int32_t>(body.size())) + body;
    }
}

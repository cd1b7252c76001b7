#include "legacy_recognizer.h"

#include <cstring>

#include "protocol/answer_shape.h"
#include "protocol/codecs.h"

TLegacyFrameRecognizer::TLegacyFrameRecognizer(const TFraming* framing, int slave,
                                               uint16_t transactionId)
    : FFraming(framing), FSlave(slave), FTransactionId(transactionId) {}

bool TLegacyFrameRecognizer::Add(const ByteString& chunk) {
    if (FComplete || FFraming == nullptr) return FComplete;
    FBytes += chunk;
    if (FBytes.empty()) return false;
    if (FFraming->Hex)
        ExamineText();
    else
        ExamineBinary();
    return FComplete;
}

// ":" + hexadecimal slave address, PDU and LRC + CR LF. The header is decoded from the
// text without its last two digits, which would be the LRC of a whole frame.
void TLegacyFrameRecognizer::ExamineText() {
    const size_t prefix = std::strlen(FFraming->Prefix);
    const size_t suffix = std::strlen(FFraming->Suffix);
    const size_t sumDigits = 2 * ChecksumLength(FFraming->Checksum);
    if (!FStarted) {
        if (FBytes.size() < prefix || FBytes.compare(0, prefix, FFraming->Prefix) != 0) return;
        FStarted = true;
    }
    if (FBytes.size() < prefix + suffix + 6) return;
    if (!FHeaderSeen) {
        ByteString head;
        HexToBytes(FBytes.substr(prefix, FBytes.size() - prefix - suffix - sumDigits), head);
        if (head.size() < 2 || ByteAt(head, 0) != FSlave) return;
        if (AnswerLength(ByteAt(head, 1), 0) < 0) return;
        FHeaderSeen = true;
    }
    if (FBytes.compare(FBytes.size() - suffix, suffix, FFraming->Suffix) != 0) return;
    ByteString body;
    HexToBytes(FBytes.substr(prefix, FBytes.size() - prefix - suffix), body);
    FComplete =
        body.size() > ChecksumLength(FFraming->Checksum) && ChecksumGood(FFraming->Checksum, body);
}

// Slave address, PDU and checksum, after a TCP header that is dropped once it matches.
void TLegacyFrameRecognizer::ExamineBinary() {
    if (FFraming->StripsHeader && !FHeaderStripped) {
        StripHeader();
        // Until then the bytes begin with the header, whose transaction id may read as
        // this slave and a known code: a lone 6-byte header would pass for an echo.
        if (!FHeaderStripped) return;
    }
    if (FBytes.size() < 4) return;
    if (FExpected == 0) {
        if (ByteAt(FBytes, 0) != FSlave) return;
        const int length = AnswerLength(ByteAt(FBytes, 1), ByteAt(FBytes, 2));
        if (length < 0) return;
        FExpected = static_cast<size_t>(length) + ChecksumLength(FFraming->Checksum);
    }
    if (FBytes.size() == FExpected) FComplete = ChecksumGood(FFraming->Checksum, FBytes);
}

// Transaction id, protocol id 0 and a length that covers exactly the bytes collected.
void TLegacyFrameRecognizer::StripHeader() {
    if (FBytes.size() < 7) return;
    const int32_t id = BytesToWord(FBytes.substr(0, 2));
    const int32_t protocol = BytesToWord(FBytes.substr(2, 2));
    const int32_t length = BytesToWord(FBytes.substr(4, 2));
    if (id != FTransactionId || protocol != 0 || length <= 0) return;
    if (FBytes.size() != static_cast<size_t>(length) + 6) return;
    FBytes.erase(0, 6);
    FHeaderStripped = true;
}

ByteString TLegacyFrameRecognizer::Answer() const {
    if (!FComplete) return ByteString();
    const size_t sum = ChecksumLength(FFraming->Checksum);
    if (FFraming->Hex) {
        const size_t prefix = std::strlen(FFraming->Prefix);
        const size_t suffix = std::strlen(FFraming->Suffix);
        ByteString adu;
        return HexToBytes(FBytes.substr(prefix, FBytes.size() - prefix - suffix - 2 * sum), adu);
    }
    if (FBytes.size() < 4) return ByteString();
    return FBytes.substr(0, FBytes.size() - sum);
}

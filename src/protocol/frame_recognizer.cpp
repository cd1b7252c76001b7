#include "protocol/frame_recognizer.h"

#include <cstring>

#include "protocol/answer_shape.h"
#include "protocol/codecs.h"
#include "protocol/function_codes.h"

TFrameRecognizer::TFrameRecognizer(const TFraming* framing, int slave, uint16_t transactionId,
                                   int function, bool exceptionEnds)
    : FFraming(framing), FSlave(slave), FTransactionId(transactionId), FFunction(function),
      FExceptionEnds(exceptionEnds), FStage(TStage::Dead) {
    if (framing == nullptr) return;
    if (framing->Hex) {
        FPrefix = std::strlen(framing->Prefix);
        FSuffix = std::strlen(framing->Suffix);
        FSumDigits = 2 * ChecksumLength(framing->Checksum);
        FStage = TStage::Prefix;
    } else {
        FStage = framing->StripsHeader ? TStage::TcpHeader : TStage::Head;
    }
}

bool TFrameRecognizer::Add(const ByteString& chunk) {
    if (Complete() || FFraming == nullptr) return Complete();
    FBytes += chunk;
    if (FBytes.empty()) return false;
    if (FFraming->Hex && FStage != TStage::Dead) DecodeText();
    Examine();
    return Complete();
}

// One examination per chunk: every stage that can decide on the bytes there decides; a
// stage that stays where it was waits for the next chunk.
void TFrameRecognizer::Examine() {
    for (TStage next = Step(); next != FStage; next = Step())
        FStage = next;
}

TFrameRecognizer::TStage TFrameRecognizer::Step() {
    switch (FStage) {
    case TStage::Prefix:
        return StepPrefix();
    case TStage::TcpHeader:
        return StepTcpHeader();
    case TStage::Head:
        return FFraming->Hex ? StepTextHead() : StepHead();
    case TStage::ObjectsHead:
        return StepObjectsHead();
    case TStage::Objects:
        return StepObjects();
    case TStage::Length:
        return StepLength();
    case TStage::Suffix:
        return StepSuffix();
    case TStage::Complete:
    case TStage::Dead:
        break;
    }
    return FStage;
}

TFrameRecognizer::TStage TFrameRecognizer::StepPrefix() {
    if (FBytes.size() < FPrefix) return TStage::Prefix;
    return FBytes.compare(0, FPrefix, FFraming->Prefix) == 0 ? TStage::Head : TStage::Dead;
}

// Transaction id, protocol id 0 and a length that covers exactly the bytes collected; the
// header is then dropped. Until then the bytes begin with the header, whose transaction id
// may read as this slave and a known code: a lone header would pass for an echo.
TFrameRecognizer::TStage TFrameRecognizer::StepTcpHeader() {
    if (FBytes.size() <= TcpHeaderLength) return TStage::TcpHeader;
    const int32_t id = BytesToWord(FBytes.substr(0, 2));
    const int32_t protocol = BytesToWord(FBytes.substr(2, 2));
    const int32_t length = BytesToWord(FBytes.substr(4, 2));
    if (id != FTransactionId || protocol != 0 || length <= 0) return TStage::Dead;
    const size_t whole = static_cast<size_t>(length) + TcpHeaderLength;
    if (FBytes.size() < whole) return TStage::TcpHeader;
    if (FBytes.size() > whole) return TStage::Dead;
    FBytes.erase(0, TcpHeaderLength);
    return TStage::Head;
}

TFrameRecognizer::TStage TFrameRecognizer::StepHead() {
    // An exception answer is shorter than any other (3 bytes behind a TCP header).
    if (FBytes.size() < ExceptionAnswerLength) return TStage::Head;
    FException = IsException(ByteAt(FBytes, AnswerFunction));
    if (!FException && FBytes.size() < ShortestAnswer) return TStage::Head;
    if (ByteAt(FBytes, AnswerSlave) != FSlave) return TStage::Dead;
    if (!FException && AnswerShape(ByteAt(FBytes, AnswerFunction)) == TAnswerShape::DeviceId)
        return TStage::ObjectsHead;
    const int length =
        FException ? static_cast<int>(ExceptionAnswerLength)
                   : AnswerLength(ByteAt(FBytes, AnswerFunction), ByteAt(FBytes, AnswerByteCount));
    if (length < 0) return TStage::Dead;
    FExpected = static_cast<size_t>(length) + ChecksumLength(FFraming->Checksum);
    return TStage::Length;
}

// The length of a device identification answer grows object by object; MEI types other
// than 14 have no length known here.
TFrameRecognizer::TStage TFrameRecognizer::StepObjectsHead() {
    if (FBytes.size() < DeviceIdObjects) return TStage::ObjectsHead;
    if (ByteAt(FBytes, DeviceIdMeiType) != MeiDeviceIdentification) return TStage::Dead;
    FObjectsLeft = ByteAt(FBytes, DeviceIdObjectCount);
    FExpected = DeviceIdObjects;
    return TStage::Objects;
}

// Every object whose id and length have arrived moves the expected end past it; an object
// that would end beyond the longest answer rules the frame out at once.
TFrameRecognizer::TStage TFrameRecognizer::StepObjects() {
    if (!WalkDeviceIdObjects(FBytes, FExpected, FObjectsLeft)) return TStage::Dead;
    if (FObjectsLeft > 0) return TStage::Objects;
    FExpected += ChecksumLength(FFraming->Checksum);
    return TStage::Length;
}

// A wrong checksum at exactly the expected length waits: any further byte rules it out.
TFrameRecognizer::TStage TFrameRecognizer::StepLength() {
    if (FBytes.size() > FExpected) return TStage::Dead;
    if (FBytes.size() == FExpected && ChecksumGood(FFraming->Checksum, FBytes))
        return FException ? ExceptionFound(ByteAt(FBytes, AnswerExceptionCode)) : TStage::Complete;
    return TStage::Length;
}

bool TFrameRecognizer::IsException(uint8_t function) const {
    return FFunction != 0 && function == (FFunction | ExceptionBit);
}

// Noticed either way; without exceptionEnds no further byte can make it an answer.
TFrameRecognizer::TStage TFrameRecognizer::ExceptionFound(uint8_t code) {
    FExceptionCode = code;
    return FExceptionEnds ? TStage::Complete : TStage::Dead;
}

// The header is read from the text without its last checksum digits and suffix, and only
// when that run pairs up evenly, so a chunk that leaves the text odd waits for the next.
TFrameRecognizer::TStage TFrameRecognizer::StepTextHead() {
    if (FBytes.size() < FPrefix + FSuffix + 6 || !EvenRun()) return TStage::Head;
    if (ByteAt(FDecoded, 0) != FSlave) return TStage::Head;
    FException = IsException(ByteAt(FDecoded, 1));
    if (!FException && AnswerLength(ByteAt(FDecoded, 1), 0) < 0) return TStage::Head;
    return TStage::Suffix;
}

TFrameRecognizer::TStage TFrameRecognizer::StepSuffix() {
    if (FBytes.compare(FBytes.size() - FSuffix, FSuffix, FFraming->Suffix) != 0 || !EvenRun())
        return TStage::Suffix;
    const size_t body = (FBytes.size() - FPrefix - FSuffix) / 2;
    const size_t sum = ChecksumLength(FFraming->Checksum);
    if (body <= sum || (FException && body != ExceptionAnswerLength + sum)) return TStage::Suffix;
    if (!ChecksumGood(FFraming->Checksum, FDecoded.substr(0, body))) return TStage::Suffix;
    return FException ? ExceptionFound(ByteAt(FDecoded, AnswerExceptionCode)) : TStage::Complete;
}

bool TFrameRecognizer::EvenRun() const {
    return (FBytes.size() - FPrefix - FSuffix) % 2 == 0;
}

// Only the pairs that the new chunk completed are decoded; a pair's value depends on its
// two characters alone, so earlier pairs never change.
void TFrameRecognizer::DecodeText() {
    if (FBytes.size() < FPrefix) return;
    const size_t done = FPrefix + 2 * FDecoded.size();
    const size_t pairs = (FBytes.size() - done) / 2;
    if (pairs == 0) return;
    ByteString more;
    FDecoded += HexToBytes(FBytes.substr(done, 2 * pairs), more);
}

ByteString TFrameRecognizer::Answer() const {
    if (!Complete()) return ByteString();
    const size_t sum = ChecksumLength(FFraming->Checksum);
    if (FFraming->Hex) return FDecoded.substr(0, (FBytes.size() - FPrefix - FSuffix) / 2 - sum);
    if (FBytes.size() < (FException ? ExceptionAnswerLength : ShortestAnswer)) return ByteString();
    return FBytes.substr(0, FBytes.size() - sum);
}

#include "protocol/answer_check.h"

#include "protocol/answer_shape.h"
#include "protocol/codecs.h"
#include "protocol/function_codes.h"
#include "protocol/request_errors.h"

namespace {
int32_t WordAt(const ByteString& answer, size_t position) {
    return BytesToWord(answer.substr(position, 2));
}

bool ShorterThan(const ByteString& answer, TAnswerShape shape) {
    return answer.size() < static_cast<size_t>(ShapeLength(shape, 0));
}

// Read answers: byte count n and exactly n data bytes.
int CheckRead(const ByteString& answer, ByteString& data) {
    const uint8_t count = ByteAt(answer, AnswerByteCount);
    if (count == 0) return reByteCountZero;
    if (answer.size() != static_cast<size_t>(ShapeLength(TAnswerShape::ByteCount, count)))
        return reByteCountLength;
    data = answer.substr(AnswerData, count);
    return 0;
}

int CheckEcho(int address, const ByteString& answer, const ByteString& data) {
    if (ShorterThan(answer, TAnswerShape::Echo)) return reEchoShort;
    if (WordAt(answer, AnswerFirstWord) != address - 1) return reEchoAddress;
    if (answer.compare(AnswerSecondWord, 2, data) != 0) return reEchoValue;
    return 0;
}

int CheckDiag(int subfunction, const ByteString& answer, ByteString& data) {
    if (ShorterThan(answer, TAnswerShape::Diag)) return reDiagShort;
    if (WordAt(answer, AnswerFirstWord) != subfunction) return reDiagSubfunctionEcho;
    if (subfunction == 0 && answer.compare(AnswerSecondWord, 2, data) != 0) return reDiagDataEcho;
    if (subfunction == 2) data = answer.substr(AnswerSecondWord, 2);
    return 0;
}

int CheckWriteEcho(int address, int quantity, const ByteString& answer) {
    if (ShorterThan(answer, TAnswerShape::WriteEcho)) return reWriteEchoShort;
    if (WordAt(answer, AnswerFirstWord) != address - 1 ||
        WordAt(answer, AnswerSecondWord) != quantity)
        return reWriteEcho;
    return 0;
}

int CheckMaskEcho(int address, const ByteString& answer, const ByteString& data) {
    if (ShorterThan(answer, TAnswerShape::MaskEcho)) return reMaskEchoShort;
    if (WordAt(answer, AnswerFirstWord) != address - 1) return reMaskEchoAddress;
    if (answer.compare(AnswerSecondWord, 4, data) != 0) return reMaskEchoData;
    return 0;
}
// The objects must fill the answer exactly: a count or a length that lies, in a frame whose
// length the framing fixed (ASCII's suffix), is caught here. data: from the conformity level on.
int CheckDeviceId(int readCode, const ByteString& answer, ByteString& data) {
    if (ShorterThan(answer, TAnswerShape::DeviceId)) return reDeviceIdShort;
    if (ByteAt(answer, DeviceIdMeiType) != MeiDeviceIdentification ||
        ByteAt(answer, DeviceIdReadCode) != readCode)
        return reDeviceIdEcho;
    size_t end = DeviceIdObjects;
    int left = ByteAt(answer, DeviceIdObjectCount);
    if (!WalkDeviceIdObjects(answer, end, left) || left != 0 || end != answer.size())
        return reDeviceIdObjects;
    data = answer.substr(DeviceIdConformity);
    return 0;
}
} // namespace

int CheckAnswer(int slave, int function, int address, int quantity, const ByteString& answer,
                ByteString& data) {
    if (answer.size() == ExceptionAnswerLength && ByteAt(answer, AnswerSlave) == slave &&
        ByteAt(answer, AnswerFunction) == (function | ExceptionBit))
        return reException;
    if (answer.size() < ShortestAnswer) return reAnswerShort;
    if (ByteAt(answer, AnswerSlave) != slave) return reAnswerSlave;
    if (ByteAt(answer, AnswerFunction) != function) return reAnswerFunction;
    ByteString result = data;
    int error = 0;
    switch (AnswerShape(function)) {
    case TAnswerShape::ByteCount:
        error = CheckRead(answer, result);
        break;
    case TAnswerShape::Echo:
        error = CheckEcho(address, answer, data);
        break;
    case TAnswerShape::Diag:
        error = CheckDiag(address, answer, result);
        break;
    case TAnswerShape::WriteEcho:
        error = CheckWriteEcho(address, quantity, answer);
        break;
    case TAnswerShape::MaskEcho:
        error = CheckMaskEcho(address, answer, data);
        break;
    case TAnswerShape::Status:
        result = answer.substr(AnswerByteCount, 1);
        break;
    case TAnswerShape::DeviceId:
        error = CheckDeviceId(address, answer, result);
        break;
    case TAnswerShape::Unknown:
        break;
    }
    if (error == 0) data = result;
    return error;
}

#include "protocol/answer_check.h"

#include "protocol/answer_shape.h"
#include "protocol/codecs.h"
#include "protocol/request_errors.h"

namespace {
int32_t WordAt(const ByteString& answer, size_t position) {
    return BytesToWord(answer.substr(position - 1, 2));
}

// Read answers: byte count n and exactly n data bytes.
int CheckRead(const ByteString& answer, ByteString& data) {
    const size_t count = ByteAt(answer, 2);
    if (count == 0) return reByteCountZero;
    if (answer.size() != count + 3) return reByteCountLength;
    data = answer.substr(3, count);
    return 0;
}

int CheckEcho(int address, const ByteString& answer, const ByteString& data) {
    if (answer.size() < 6) return reEchoShort;
    if (WordAt(answer, 3) != address - 1) return reEchoAddress;
    if (answer.compare(4, 2, data) != 0) return reEchoValue;
    return 0;
}

int CheckDiag(int subfunction, const ByteString& answer, ByteString& data) {
    if (answer.size() < 6) return reDiagShort;
    if (WordAt(answer, 3) != subfunction) return reDiagSubfunctionEcho;
    if (subfunction == 0 && answer.compare(4, 2, data) != 0) return reDiagDataEcho;
    if (subfunction == 2) data = answer.substr(4, 2);
    return 0;
}

int CheckWriteEcho(int address, int quantity, const ByteString& answer) {
    if (answer.size() < 6) return reWriteEchoShort;
    if (WordAt(answer, 3) != address - 1 || WordAt(answer, 5) != quantity) return reWriteEcho;
    return 0;
}

int CheckMaskEcho(int address, const ByteString& answer, const ByteString& data) {
    if (answer.size() < 8) return reMaskEchoShort;
    if (WordAt(answer, 3) != address - 1) return reMaskEchoAddress;
    if (answer.compare(4, 4, data) != 0) return reMaskEchoData;
    return 0;
}
} // namespace

int CheckAnswer(int slave, int function, int address, int quantity, const ByteString& answer,
                ByteString& data) {
    if (answer.size() < 4) return reAnswerShort;
    if (ByteAt(answer, 0) != slave) return reAnswerSlave;
    if (ByteAt(answer, 1) != function) return reAnswerFunction;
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
        result = answer.substr(2, 1);
        break;
    case TAnswerShape::Unknown:
        break;
    }
    if (error == 0) data = result;
    return error;
}

#include "protocol/answer_shape.h"

#include "protocol/codecs.h"
#include "protocol/function_codes.h"

// A switch over the code's enumeration without a default: -Wswitch names any code that
// gets no shape here.
TAnswerShape AnswerShape(int function) {
    switch (static_cast<TFunctionCode>(function)) {
    case FnReadCoils:
    case FnReadDiscreteInputs:
    case FnReadHoldingRegisters:
    case FnReadInputRegisters:
    case FnReportSlaveId:
    case FnReadWriteMultipleRegisters:
        return TAnswerShape::ByteCount;
    case FnEncapsulatedInterface:
        return TAnswerShape::DeviceId;
    case FnWriteSingleCoil:
    case FnWriteSingleRegister:
        return TAnswerShape::Echo;
    case FnReadExceptionStatus:
        return TAnswerShape::Status;
    case FnDiagnostics:
        return TAnswerShape::Diag;
    case FnWriteMultipleCoils:
    case FnWriteMultipleRegisters:
        return TAnswerShape::WriteEcho;
    case FnMaskWriteRegister:
        return TAnswerShape::MaskEcho;
    }
    return TAnswerShape::Unknown;
}

int ShapeLength(TAnswerShape shape, uint8_t byteCount) {
    switch (shape) {
    case TAnswerShape::ByteCount:
        return static_cast<int>(AnswerData) + byteCount;
    case TAnswerShape::Echo:
    case TAnswerShape::Diag:
    case TAnswerShape::WriteEcho:
        return static_cast<int>(AnswerSecondWord) + 2;
    case TAnswerShape::MaskEcho:
        return static_cast<int>(AnswerSecondWord) + 4;
    case TAnswerShape::Status:
        return static_cast<int>(AnswerByteCount) + 1;
    case TAnswerShape::DeviceId:
        return static_cast<int>(DeviceIdObjects);
    case TAnswerShape::Unknown:
        break;
    }
    return -1;
}

int AnswerLength(uint8_t function, uint8_t byteCount) {
    return ShapeLength(AnswerShape(function), byteCount);
}

bool WalkDeviceIdObjects(const ByteString& answer, size_t& at, int& left) {
    while (left > 0 && answer.size() >= at + 2) {
        at += 2 + ByteAt(answer, at + 1);
        --left;
        if (at > MaxAnswerLength) return false;
    }
    return true;
}

#include "protocol/answer_shape.h"

TAnswerShape AnswerShape(int function) {
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 17:
        return TAnswerShape::ByteCount;
    case 5:
    case 6:
        return TAnswerShape::Echo;
    case 7:
        return TAnswerShape::Status;
    case 8:
        return TAnswerShape::Diag;
    case 15:
    case 16:
        return TAnswerShape::WriteEcho;
    case 22:
        return TAnswerShape::MaskEcho;
    default:
        return TAnswerShape::Unknown;
    }
}

int AnswerLength(uint8_t function, uint8_t byteCount) {
    // Indexed by TAnswerShape.
    constexpr int FixedLength[] = {-1, 3, 6, 6, 6, 8, 3};
    const TAnswerShape shape = AnswerShape(function);
    if (shape == TAnswerShape::ByteCount) return byteCount + 3;
    return FixedLength[static_cast<int>(shape)];
}

#pragma once

// ExecuteRequest returns 0 or RequestErrorBase + the number of the first failed check.
constexpr int RequestErrorBase = 100;

enum TRequestError : int {
    reSlaveRange = 1,
    reFunctionRange = 2,
    reReadAddress = 3,
    reReadQuantity = 4,
    reCoilAddress = 5,
    reCoilDataLength = 6,
    reCoilValue = 7,
    reRegisterAddress = 8,
    reRegisterDataLength = 9,
    reDiagSubfunction = 10,
    reDiagDataLength = 11,
    reCoilsAddress = 12,
    reCoilsDataLength = 13,
    reRegistersAddress = 14,
    reRegistersDataLength = 15,
    reMaskAddress = 16,
    reMaskDataLength = 17,
    reFraming = 18,
    reSendFailed = 19,
    reNoAnswer = 20,
    reAnswerShort = 21,
    reAnswerSlave = 22,
    reAnswerFunction = 23,
    reByteCountZero = 24,
    reByteCountLength = 25,
    reEchoShort = 27,
    reEchoAddress = 28,
    reEchoValue = 29,
    reDiagShort = 31,
    reDiagSubfunctionEcho = 32,
    reDiagDataEcho = 33,
    reWriteEchoShort = 35,
    reWriteEcho = 36,
    reMaskEchoShort = 37,
    reMaskEchoAddress = 38,
    reMaskEchoData = 39,
    reException = 40, // the slave answered with an exception (when exceptions end a request)
    reReadWriteReadAddress = 41,  // code 23: read address out of range
    reReadWriteReadQuantity = 42, // code 23: read quantity outside 1..125
    reReadWriteWriteAddress = 43, // code 23: write address out of range
    reReadWriteWriteData = 44,    // code 23: write quantity outside 1..121, or its data
    reDeviceIdRequest = 45,       // code 43: read code outside 1..4 or object id outside 0..255
    reDeviceIdShort = 46,         // code 43: answer shorter than its 8-byte head
    reDeviceIdEcho = 47,          // code 43: another MEI type or read code echoed
    reDeviceIdObjects = 48,       // code 43: the objects do not fill the answer exactly
};

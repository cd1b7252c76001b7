#pragma once
// Answer checks of a request: a fuzzed request and a fuzzed answer.
#include "fuzz_input.h"
#include "protocol/answer_check.h"
#include "protocol/codecs.h"
#include "protocol/request_builder.h"

inline int FuzzAnswerCheck(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const int slave = in.Byte();
    // 26 stands for 43 (device identification), the one code beyond 1..24 with fields.
    const int code = in.Byte() % 27;
    const int function = code == 26 ? 43 : code;
    const int address = in.Word() % 10002;
    const int quantity = in.Word() % 2100;
    ByteString request = in.Take(in.Byte() % 8);
    const ByteString answer = in.Rest();
    ByteString adu;
    BuildRequest(slave, function, address, quantity, request, adu);
    const ByteString before = request;
    const int error = CheckAnswer(slave, function, address, quantity, answer, request);
    Require(error >= 0 && error <= 48);
    // 40: the slave's exception answer to this very request.
    Require(error != 40 || (answer.size() == 3 && ByteAt(answer, 1) == (function | 0x80)));
    Require(error == 0 || request == before);
    const bool read = (function >= 1 && function <= 4) || function == 17 || function == 23;
    if (error == 0 && read) Require(request == answer.substr(3) && !request.empty());
    // Device identification hands on everything from the conformity level, whose objects
    // fill the answer exactly.
    if (error == 0 && function == 43)
        Require(answer.size() >= 8 && request == answer.substr(4) && ByteAt(answer, 3) == address);
    return 0;
}

#pragma once
// Answer checks of a request: a fuzzed request and a fuzzed answer.
#include "fuzz_input.h"
#include "protocol/answer_check.h"
#include "protocol/codecs.h"
#include "protocol/request_builder.h"

inline int FuzzAnswerCheck(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const int slave = in.Byte();
    const int function = in.Byte() % 26;
    const int address = in.Word() % 10002;
    const int quantity = in.Word() % 2100;
    ByteString request = in.Take(in.Byte() % 8);
    const ByteString answer = in.Rest();
    ByteString adu;
    BuildRequest(slave, function, address, quantity, request, adu);
    const ByteString before = request;
    const int error = CheckAnswer(slave, function, address, quantity, answer, request);
    Require(error >= 0 && error <= 40);
    // 40: the slave's exception answer to this very request.
    Require(error != 40 || (answer.size() == 3 && ByteAt(answer, 1) == (function | 0x80)));
    Require(error == 0 || request == before);
    const bool read = (function >= 1 && function <= 4) || function == 17;
    if (error == 0 && read) Require(request == answer.substr(3) && !request.empty());
    return 0;
}

#include "protocol/request.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "protocol/answer_check.h"
#include "protocol/function_codes.h"
#include "protocol/request_builder.h"
#include "protocol/request_errors.h"

namespace {
int32_t Failure(int error) {
    return RequestErrorBase + error;
}

void Pause(int32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
}

// Sent once and not awaited: no slave answers slave 0; they get the delay to carry it out.
int32_t SendBroadcast(const tagRequestLink& link, const ByteString& frame) {
    DiscardInput(link.Line);
    if (!SendFrame(link.Line, frame, link.Trace)) return Failure(reSendFailed);
    Pause(link.BroadcastDelay);
    return 0;
}

// One attempt: send, collect, check; an exception answer noticed is recorded.
int Attempt(const tagRequestLink& link, const ByteString& frame, int slave, int function,
            int address, int quantity, ByteString& data) {
    // Whatever is waiting now (a late answer to an earlier request) is not ours.
    DiscardInput(link.Line);
    if (!SendFrame(link.Line, frame, link.Trace)) return reSendFailed;
    TExceptionWatch watch{function, link.ExceptionsEnd};
    ByteString answer;
    const bool received = ReceiveFrame(link.Line, link.ReceiveFraming, slave, link.TransactionId,
                                       std::max(link.Timeout, 0), answer, link.Trace, &watch);
    if (watch.Code >= 0 && link.LastException != nullptr)
        *link.LastException = function * 256 + watch.Code;
    if (!received) return reNoAnswer;
    return CheckAnswer(slave, function, address, quantity, answer, data);
}
} // namespace

bool IsBroadcastWrite(int function) {
    return function == FnWriteSingleCoil || function == FnWriteSingleRegister ||
           function == FnWriteMultipleCoils || function == FnWriteMultipleRegisters;
}

int32_t ExecuteRequest(const tagRequestLink& link, int slave, int function, int address,
                       int quantity, ByteString& data) {
    ByteString adu;
    tagRequestRange range;
    range.WideAddresses = link.WideAddresses;
    // Unit ids above 247 only where a TCP header carries them: serial framings keep 0..247.
    if (link.WideAddresses && link.SendFraming != nullptr && link.SendFraming->SendsHeader)
        range.LastSlave = 255;
    if (int error = BuildRequest(slave, function, address, quantity, data, adu, range))
        return Failure(error);
    if (link.SendFraming == nullptr) return Failure(reFraming);
    if (link.SendFraming->SendsHeader) ++link.TransactionId;
    // Built once: every attempt sends the same bytes with the same transaction id.
    const ByteString frame = WrapFrame(*link.SendFraming, adu, link.TransactionId);
    if (link.Broadcast && slave == 0 && IsBroadcastWrite(function))
        return SendBroadcast(link, frame);
    const int attempts = std::max(link.Retries, 1);
    for (int attempt = 1;; ++attempt) {
        const int error = Attempt(link, frame, slave, function, address, quantity, data);
        if (error == 0) return 0;
        // The slave has said why: asking again gets the same answer.
        if (attempt >= attempts || error == reException) return Failure(error);
        Pause(link.RetryDelay);
    }
}

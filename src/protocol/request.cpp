#include "protocol/request.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "protocol/answer_check.h"
#include "protocol/request_builder.h"
#include "protocol/request_errors.h"

namespace {
int32_t Failure(int error) {
    return RequestErrorBase + error;
}
} // namespace

int32_t ExecuteRequest(const tagRequestLink& link, int slave, int function, int address,
                       int quantity, ByteString& data) {
    ByteString adu;
    if (int error = BuildRequest(slave, function, address, quantity, data, adu))
        return Failure(error);
    if (link.SendFraming == nullptr) return Failure(reFraming);
    if (link.SendFraming->SendsHeader) ++link.TransactionId;
    // Built once: every attempt sends the same bytes with the same transaction id.
    const ByteString frame = WrapFrame(*link.SendFraming, adu, link.TransactionId);
    const int attempts = std::max(link.Retries, 1);
    const int timeout = std::max(link.Timeout, 0);
    int error = 0;
    for (int attempt = 1;; ++attempt) {
        // Whatever is waiting now (a late answer to an earlier request) is not ours.
        DiscardInput(link.Line);
        ByteString answer;
        if (!SendFrame(link.Line, frame, link.Trace))
            error = reSendFailed;
        else if (!ReceiveFrame(link.Line, link.ReceiveFraming, slave, link.TransactionId, timeout,
                               answer, link.Trace))
            error = reNoAnswer;
        else
            error = CheckAnswer(slave, function, address, quantity, answer, data);
        if (error == 0) return 0;
        if (attempt >= attempts) return Failure(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(link.RetryDelay, 0)));
    }
}

#include <algorithm>
#include <chrono>
#include <thread>

#include "channel/modbus_master.h"
#include "protocol/answer_check.h"
#include "protocol/framing.h"
#include "protocol/request_builder.h"
#include "protocol/request_errors.h"

namespace {
int32_t Failure(int error) {
    return RequestErrorBase + error;
}
} // namespace

int32_t TModbusMaster::ExecuteRequest(int mode, int slave, int function, int address, int quantity,
                                      ByteString& data) {
    ByteString adu;
    if (int error = BuildRequest(slave, function, address, quantity, data, adu))
        return Failure(error);
    const TFraming* framing = SendFraming(Transport(), mode);
    if (framing == nullptr) return Failure(reFraming);
    if (framing->SendsHeader) ++FTransactionId;
    // Built once: every attempt sends the same bytes with the same transaction id.
    const ByteString frame = WrapFrame(*framing, adu, FTransactionId);
    const int attempts = std::max(Retries(), 1);
    const int timeout = std::max(Timeout(), 0);
    int error = 0;
    for (int attempt = 1;; ++attempt) {
        // Whatever is waiting now (a late answer to an earlier request) is not ours.
        DiscardInput();
        ByteString answer;
        if (!SendFrame(frame))
            error = reSendFailed;
        else if (!ReceiveFrame(mode, slave, timeout, answer))
            error = reNoAnswer;
        else
            error = CheckAnswer(slave, function, address, quantity, answer, data);
        if (error == 0) return 0;
        if (attempt >= attempts) return Failure(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(RetryDelay(), 0)));
    }
}

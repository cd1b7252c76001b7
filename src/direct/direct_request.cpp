#include "direct/direct_request.h"

#include "channel/modbus_master.h"

namespace {

int32_t Refusal(TModbusMaster& master) {
    // A started channel's line is the worker's to reopen.
    if (!(master.IsStarted() ? master.IsOpened() : master.LineForRequest())) return deNotOpen;
    if (master.IsStarted()) return deStarted; // the worker owns the line
    return 0;
}

} // namespace

int32_t RunDirectRequest(TModbusMaster& master, const tagDirectCall& call,
                         const TDirectPrepare& prepare, const TDirectFinish& finish) {
    ByteString data;
    // Handed to the worker, the request waits for a gap between two blocks.
    const bool handed = master.IsStarted() && master.Option(OptDirectWhileStarted) != 0;
    int32_t code = handed ? (master.IsOpened() ? 0 : deNotOpen) : Refusal(master);
    if (code == 0 && prepare) code = prepare(data);
    auto exchange = [&]() -> int32_t {
        if (handed && !master.IsOpened()) return deNotOpen; // being reopened by the worker
        int32_t result =
            master.ExecuteRequest(master.SerialMode(), call.Slave, call.Function,
                                  master.AddressArgument(call.Address), call.Quantity, data, true);
        if (result == 0 && finish) result = finish(data);
        return result;
    };
    if (code == 0) code = handed ? master.HandToWorker(exchange, deStopped) : exchange();
    return code == 0 ? 0 : call.Base + code;
}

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
    int32_t code = Refusal(master);
    if (code == 0 && prepare) code = prepare(data);
    if (code == 0)
        code =
            master.ExecuteRequest(master.SerialMode(), call.Slave, call.Function,
                                  master.AddressArgument(call.Address), call.Quantity, data, true);
    if (code == 0 && finish) code = finish(data);
    return code == 0 ? 0 : call.Base + code;
}

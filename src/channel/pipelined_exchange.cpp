#include "channel/framing_choice.h"
#include "channel/modbus_master.h"
#include "protocol/pipelined_requests.h"

// Several poll reads in flight need transaction ids both ways: a serial framing, on a
// serial line or through a gateway's socket, keeps one request at a time.
int32_t TModbusMaster::ReadsInFlight() const {
    const int32_t inFlight = Option(OptInFlight);
    if (inFlight <= 1 || Transport() != 2 || Option(OptTcpFraming) != 0) return 1;
    const tagFramingChoice framings =
        ChooseFramings(2, FSerialMode.load(std::memory_order_relaxed), 0);
    return framings.Send == &TcpFraming && framings.Receive == &TcpFraming ? inFlight : 1;
}

void TModbusMaster::ExecutePipelined(int mode, std::vector<tagPipelinedRequest>& requests) {
    const int32_t transport = Transport();
    const tagFramingChoice framings = ChooseFramings(transport, mode, Option(OptTcpFraming));
    const tagRequestLink link = RequestLink(transport, framings, 0, false, nullptr);
    ::ExecutePipelined(link, requests);
    for (const tagPipelinedRequest& r : requests)
        if (r.Exception != 0) FLastException.store(r.Exception, std::memory_order_relaxed);
}

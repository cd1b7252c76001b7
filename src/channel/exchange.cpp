#include "channel/modbus_master.h"
#include "protocol/framing.h"
#include "protocol/request.h"
#include "protocol/transfer.h"

// The exchange itself lives in protocol/, written once over the line; these pick the line
// and the framings that the channel's transport selects now, at every exchange.

TLine& TModbusMaster::LineOf(int32_t transport) {
    return transport == 1 ? *FSerialLine : *FTcpLine;
}

TFrameTrace TModbusMaster::FrameTrace() const {
    TFrameTrace trace;
    if (FTrace == nullptr) return trace;
    trace.Fn = [](const void* context, TTraceDirection direction, const ByteString& bytes) {
        static_cast<const TModbusMaster*>(context)->Trace(direction, bytes);
    };
    trace.Context = this;
    return trace;
}

bool TModbusMaster::SendFrame(const ByteString& frame) {
    return ::SendFrame(LineOf(Transport()), frame, FrameTrace());
}

bool TModbusMaster::ReceiveFrame(int mode, int slave, int timeout, ByteString& answer) {
    const int32_t transport = Transport();
    return ::ReceiveFrame(LineOf(transport), ::ReceiveFraming(transport, mode), slave,
                          FTransactionId, timeout, answer, FrameTrace());
}

void TModbusMaster::DiscardInput() {
    ::DiscardInput(LineOf(Transport()));
}

int32_t TModbusMaster::ExecuteRequest(int mode, int slave, int function, int address, int quantity,
                                      ByteString& data) {
    const int32_t transport = Transport();
    const tagRequestLink link{LineOf(transport),
                              ::SendFraming(transport, mode),
                              ::ReceiveFraming(transport, mode),
                              Timeout(),
                              RetryDelay(),
                              Retries(),
                              FTransactionId,
                              FrameTrace()};
    return ::ExecuteRequest(link, slave, function, address, quantity, data);
}

#include "channel/framing_choice.h"
#include "channel/modbus_master.h"
#include "protocol/framing.h"
#include "protocol/request.h"
#include "protocol/transfer.h"
#include "serial/serial_line.h"

// The exchange itself lives in protocol/, written once over the line; these pick the line
// and the framings that the channel's transport and TCP framing option select now, at every
// exchange.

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
    const tagFramingChoice framings = ChooseFramings(transport, mode, Option(OptTcpFraming));
    return ::ReceiveFrame(LineOf(transport), framings.Receive, slave, FTransactionId, timeout,
                          answer, FrameTrace());
}

void TModbusMaster::DiscardInput() {
    ::DiscardInput(LineOf(Transport()));
}

int32_t TModbusMaster::ExecuteRequest(int mode, int slave, int function, int address, int quantity,
                                      ByteString& data, bool direct, int32_t attempts) {
    const int32_t transport = Transport();
    const tagFramingChoice framings = ChooseFramings(transport, mode, Option(OptTcpFraming));
    // Slave 0 is a broadcast only in serial framing: many Modbus TCP devices answer unit 0,
    // while a gateway passes a serial frame to a bus where slave 0 is every slave.
    const bool broadcast = direct && framings.Serial && Option(OptBroadcast) != 0;
    int32_t exception = 0;
    const tagRequestLink link = RequestLink(transport, framings, attempts, broadcast, &exception);
    const int32_t result = ::ExecuteRequest(link, slave, function, address, quantity, data);
    if (exception != 0) FLastException.store(exception, std::memory_order_relaxed);
    return result;
}

tagRequestLink TModbusMaster::RequestLink(int32_t transport, const tagFramingChoice& framings,
                                          int32_t attempts, bool broadcast, int32_t* exception) {
    return {LineOf(transport),
            framings.Send,
            framings.Receive,
            Timeout(),
            RetryDelay(),
            attempts > 0 ? attempts : Retries(),
            FTransactionId,
            FrameTrace(),
            Option(OptExceptions) != 0,
            broadcast,
            Option(OptBroadcastDelay),
            exception,
            Option(OptWideAddresses) != 0};
}

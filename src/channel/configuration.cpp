#include <algorithm>

#include "channel/modbus_master.h"
#include "serial/comm_port.h"

namespace {
constexpr uint32_t ChannelEventMask = 5; // received character + transmit queue empty
constexpr uint32_t ChannelQueueSize = 4096;
} // namespace

bool TModbusMaster::SetParam(int32_t transport, const ByteString& host, int32_t port,
                             int32_t timeout, int32_t retryDelay, int32_t retries) {
    if (AnyLineUp()) return false;
    FTransport.store(transport, std::memory_order_relaxed);
    FHost = host.empty() ? ByteString("localhost") : host;
    FPort = port;
    FTimeout.store(timeout, std::memory_order_relaxed);
    FRetryDelay.store(retryDelay, std::memory_order_relaxed);
    FRetries.store(retries, std::memory_order_relaxed);
    // The port's time-out is unsigned: a negative one would become an endless wait.
    uint32_t portTimeout = static_cast<uint32_t>(std::max(timeout, 0));
    return FCommPort->SetBuffers(ChannelEventMask, portTimeout, ChannelQueueSize, ChannelQueueSize);
}

bool TModbusMaster::SetComm(int32_t comNumber, int32_t serialMode, int32_t baudRate, uint8_t parity,
                            uint8_t dataBits, uint8_t stopBits, int32_t flowControl) {
    if (AnyLineUp()) return false;
    if (serialMode != 1 && serialMode != 2) return false;
    FComNumber = comNumber;
    FSerialMode.store(serialMode, std::memory_order_relaxed);
    FBaudRate = baudRate;
    FParity = parity;
    FDataBits = dataBits;
    FStopBits = stopBits;
    FFlowControl = flowControl;
    return FCommPort->Configure(static_cast<uint32_t>(FComNumber), static_cast<uint32_t>(FBaudRate),
                                FParity, FDataBits, FStopBits, FFlowControl, 0);
}

bool TModbusMaster::SetCommDevice(const std::string& path) {
    if (AnyLineUp()) return false;
    return FCommPort->SetDevicePath(path);
}

bool TModbusMaster::SetTrace(TTraceCallback callback, void* context) {
    if (IsStarted()) return false;
    FTrace = callback;
    FTraceContext = context;
    return true;
}

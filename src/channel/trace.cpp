#include "base/clock.h"
#include "channel/modbus_master.h"
#include "protocol/transfer.h"

void TModbusMaster::Trace(TTraceDirection direction, const ByteString& bytes) const {
    if (FTrace == nullptr) return;
    FTrace(FTraceContext, static_cast<int32_t>(direction),
           reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
           NowUs());
}

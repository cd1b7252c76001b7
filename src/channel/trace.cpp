#include "channel/modbus_master.h"
#include "base/clock.h"

void TModbusMaster::Trace(int32_t direction, const ByteString& bytes) const {
    if (FTrace == nullptr) return;
    FTrace(FTraceContext, direction, reinterpret_cast<const uint8_t*>(bytes.data()),
           static_cast<int32_t>(bytes.size()), NowUs());
}

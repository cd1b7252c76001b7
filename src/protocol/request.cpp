// Placeholder: request building is being written.
#include "channel/modbus_master.h"
#include "protocol/request_errors.h"

int32_t TModbusMaster::ExecuteRequest(int, int, int, int, int, ByteString&) {
    return RequestErrorBase + reNoAnswer;
}

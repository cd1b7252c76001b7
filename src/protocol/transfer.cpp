// Placeholder: frame transfer is being written.
#include "channel/modbus_master.h"

bool TModbusMaster::SendFrame(const ByteString& frame) {
    Trace(0, frame);
    return false;
}
bool TModbusMaster::ReceiveFrame(int, int, int, ByteString& answer) {
    answer.clear();
    return false;
}
void TModbusMaster::DiscardInput() {}

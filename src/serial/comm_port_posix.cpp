// Placeholder: the termios device half is being written.
#include "serial/comm_port.h"
#include "serial/comm_port_device.h"

bool TCommPort::Open() {
    return false;
}
bool TCommPort::Close() {
    return false;
}
bool TCommPort::Read(ByteString& data, uint32_t) {
    data.clear();
    return false;
}
bool TCommPort::WriteBufferSize(ByteString) {
    return false;
}
bool TCommPort::WaitEvents(uint32_t& events, uint32_t, TCommStatus& status) {
    events = 0;
    status = TCommStatus{};
    return false;
}

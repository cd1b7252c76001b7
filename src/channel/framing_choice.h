#pragma once
#include "protocol/framing.h"

// The framings of one exchange and the rules that come with them.
struct tagFramingChoice {
    const TFraming* Send;    // null: the mode cannot be sent
    const TFraming* Receive; // null: no answer can be recognised
    bool Serial;             // a serial framing, whatever the line: slave 0 may be a broadcast
};

// On a serial line the channel's mode picks the framings. On TCP, tcpFraming (the TCP
// framing option: 0 Modbus TCP, 1 ASCII, 2 RTU) may pick a serial framing instead, as a
// serial-to-Ethernet gateway passes serial frames through its socket unchanged; the mode
// then plays no part.
tagFramingChoice ChooseFramings(int transport, int mode, int tcpFraming);

#include "channel/framing_choice.h"

tagFramingChoice ChooseFramings(int transport, int mode, int tcpFraming) {
    if (transport != 1 && tcpFraming != 0) {
        // The frames are a serial line's; only the line under them is TCP.
        transport = 1;
        mode = tcpFraming;
    }
    return {SendFraming(transport, mode), ReceiveFraming(transport, mode), transport == 1};
}

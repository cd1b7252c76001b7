// The channel's settings as SetParam and SetComm store them, and what they hand the port.
#include <gtest/gtest.h>

#include "channel/modbus_master.h"
#include "serial/comm_port.h"

namespace configuration_test {

// A channel starts with the numeric loopback address, whereas an empty host given to SetParam
// later becomes "localhost".
TEST(Configuration, ConstructionDefaults) {
    TModbusMaster m;
    EXPECT_EQ(m.Transport(), 1);
    EXPECT_EQ(m.Host(), "127.0.0.1");
    EXPECT_EQ(m.Port(), 502);
    EXPECT_EQ(m.SerialMode(), 2);
    EXPECT_EQ(m.Timeout(), 1000);
    EXPECT_EQ(m.RetryDelay(), 50);
    EXPECT_EQ(m.Retries(), 3);
    EXPECT_EQ(m.PreparedPage(), -1);
    EXPECT_EQ(m.PageItemCount(), 1);
    EXPECT_FALSE(m.IsStarted());
    // The port keeps its own defaults until the channel is configured.
    EXPECT_EQ(m.CommPort().EventMask(), 0u);
    EXPECT_EQ(m.CommPort().InQueueSize(), 1024u);
    EXPECT_EQ(m.CommPort().OutQueueSize(), 2048u);
}

TEST(Configuration, SetParamStoresHostOrLocalhost) {
    TModbusMaster m;
    EXPECT_TRUE(m.SetParam(2, "", 1502, 250, 20, 5));
    EXPECT_EQ(m.Host(), "localhost");
    // The second call overwrites the first, so the port goes from 1502 back to 502 and the host
    // from "localhost" to the given name.
    EXPECT_TRUE(m.SetParam(7, "plc-7.example", 502, 250, 20, 5));
    EXPECT_EQ(m.Host(), "plc-7.example");
    EXPECT_EQ(m.Transport(), 7); // stored unchecked
    EXPECT_EQ(m.Port(), 502);
    EXPECT_EQ(m.Timeout(), 250);
    EXPECT_EQ(m.RetryDelay(), 20);
    EXPECT_EQ(m.Retries(), 5);
}

TEST(Configuration, SetParamHandsMaskTimeoutAndQueuesToThePort) {
    TModbusMaster m;
    // Only the time-out of 321 comes from the arguments; the event mask and both queue sizes are
    // set by the channel itself, replacing the port's 0, 1024 and 2048.
    EXPECT_TRUE(m.SetParam(1, "", 502, 321, 0, 1));
    EXPECT_EQ(m.CommPort().EventMask(), 5u);
    EXPECT_EQ(m.CommPort().Timeout(), 321u);
    EXPECT_EQ(m.CommPort().InQueueSize(), 4096u);
    EXPECT_EQ(m.CommPort().OutQueueSize(), 4096u);
}

TEST(Configuration, NegativeTimeoutNeverBecomesAnEndlessPortWait) {
    TModbusMaster m;
    // The port's time-out is unsigned, so -1 passed on as it is would become 4294967295 in 32
    // bits; the port gets 0 instead.
    EXPECT_TRUE(m.SetParam(1, "", 502, -1, -1, 1));
    EXPECT_EQ(m.Timeout(), -1); // the channel keeps what the host gave
    EXPECT_EQ(m.CommPort().Timeout(), 0u);
}

TEST(Configuration, SetCommWithBadModeStoresNothing) {
    TModbusMaster m;
    // These are the values just outside the accepted modes 1 and 2. The other arguments differ
    // from the defaults, so a partial store would show.
    for (int mode : {0, 3}) {
        EXPECT_FALSE(m.SetComm(5, mode, 19200, 2, 7, 2, 1));
        EXPECT_EQ(m.SerialMode(), 2);
        EXPECT_EQ(m.CommPort().ComNumber(), 1u);
        EXPECT_EQ(m.CommPort().BaudRate(), 9600u);
    }
}

TEST(Configuration, SetCommKeepsModeWhenThePortRefusesAValue) {
    TModbusMaster m;
    // The mode is stored before the port is asked, and port number 0 is refused before the baud
    // rate of 19200 is reached.
    EXPECT_FALSE(m.SetComm(0, 1, 19200, 0, 8, 0, 0));
    EXPECT_EQ(m.SerialMode(), 1); // takes effect although the port refused port 0
    EXPECT_EQ(m.CommPort().ComNumber(), 1u);
    EXPECT_EQ(m.CommPort().BaudRate(), 9600u); // nothing after the refused value
}

TEST(Configuration, SetCommPassesLineSettingsToThePort) {
    TModbusMaster m;
    EXPECT_TRUE(m.SetComm(3, 2, 38400, 2, 7, 2, 1));
    TCommPort& port = m.CommPort();
    EXPECT_EQ(port.ComNumber(), 3u);
    EXPECT_EQ(port.BaudRate(), 38400u);
    EXPECT_EQ(port.Parity(), 2);
    EXPECT_EQ(port.DataBits(), 7);
    EXPECT_EQ(port.StopBits(), 2);
    EXPECT_EQ(port.FlowControl(), 1);
    EXPECT_EQ(port.RtsToggle(), 0);
}

TEST(Configuration, ClearErrorResetsTheCodeAndKeepsTheCount) {
    TModbusMaster m;
    int code = 104;
    // The code is passed by reference: 104 is recorded first, then the caller's variable is
    // zeroed.
    m.SocketError(code);
    EXPECT_EQ(code, 0); // handled: the socket does not raise it further
    EXPECT_EQ(m.ErrorCode(), 104);
    EXPECT_EQ(m.ErrorCount(), 1);
    // Only the code is reset here, so the count still tells that an error occurred.
    m.ClearError();
    EXPECT_EQ(m.ErrorCode(), 0);
    EXPECT_EQ(m.ErrorCount(), 1);
}

} // namespace configuration_test

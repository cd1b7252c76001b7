// The closed-port half: defaults, Configure's partial stores, SetBuffers, refusals while open.
#include "serial_port_fixture.h"

namespace comm_port_settings_test {

namespace {
// Serves both as a snapshot of a port and as a row of Configure arguments; in an argument row the
// last two fields are not used. The RTS-toggle flag is left out because it follows a different
// storing rule and is checked on its own. The flow value is signed so that -1 can be tried.
struct TLine {
    uint32_t com, baud;
    uint8_t parity, dataBits, stopBits;
    int32_t flow;
    int32_t rtsControl;
    uint8_t outX;
    bool operator==(const TLine& o) const {
        return com == o.com && baud == o.baud && parity == o.parity && dataBits == o.dataBits &&
               stopBits == o.stopBits && flow == o.flow && rtsControl == o.rtsControl &&
               outX == o.outX;
    }
};

// The values are matched to the fields by position, so their order must follow the struct's.
TLine LineOf(const TCommPort& p) {
    return {p.ComNumber(), p.BaudRate(),    p.Parity(),     p.DataBits(),
            p.StopBits(),  p.FlowControl(), p.RtsControl(), p.OutX()};
}
} // namespace

TEST(CommPortSettings, NewPortIsClosedWithTheDefaults) {
    TCommPort port;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(LineOf(port), (TLine{1, 9600, 0, 8, 0, 0, 1, 0}));
    EXPECT_EQ(port.EventMask(), 0u);
    EXPECT_EQ(port.InQueueSize(), 1024u);
    EXPECT_EQ(port.OutQueueSize(), 2048u);
    EXPECT_EQ(port.Timeout(), 1000u);
}

// Each value is stored once checked; the first bad one and all after it are not, the
// RTS-toggle flag always is.
TEST(CommPortSettings, ConfigureStoresUpToTheFirstBadValue) {
    // The last two fields are not passed to Configure but follow from the flow value: flow 2 gives
    // 1 and 1, flow 1 gives 2 and 0. In the third row the port number 3 is stored, 100 baud is
    // refused, and everything from the speed on keeps these starting values. With flow 3 or -1 all
    // but the flow is stored.
    const TLine before{2, 19200, 2, 7, 2, 2, 1, 1};
    struct Case {
        TLine args, expected;
    } cases[] = {
        {{0, 4800, 1, 5, 1, 1, 0, 0}, before},
        {{257, 4800, 1, 5, 1, 1, 0, 0}, before},
        {{3, 100, 1, 5, 1, 1, 0, 0}, {3, 19200, 2, 7, 2, 2, 1, 1}},
        {{3, 4800, 1, 5, 1, 3, 0, 0}, {3, 4800, 1, 5, 1, 2, 1, 1}},
        {{3, 4800, 1, 5, 1, -1, 0, 0}, {3, 4800, 1, 5, 1, 2, 1, 1}},
        {{256, 921600, 4, 4, 1, 1, 0, 0}, {256, 921600, 4, 4, 1, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        TCommPort port;
        ASSERT_TRUE(port.Configure(before.com, before.baud, before.parity, before.dataBits,
                                   before.stopBits, before.flow, 0));
        const TLine& a = c.args;
        // Configure should succeed exactly when all six arguments were stored. The two derived
        // fields are copied from the expected row so that they cannot affect the comparison. The
        // third row gives false, as 19200 is expected where 100 was passed; the last row gives
        // true.
        bool good = c.expected == TLine{a.com,
                                        a.baud,
                                        a.parity,
                                        a.dataBits,
                                        a.stopBits,
                                        a.flow,
                                        c.expected.rtsControl,
                                        c.expected.outX};
        EXPECT_EQ(port.Configure(a.com, a.baud, a.parity, a.dataBits, a.stopBits, a.flow, 1), good)
            << a.com << " " << a.baud << " " << a.flow;
        EXPECT_EQ(LineOf(port), c.expected) << a.com << " " << a.baud << " " << a.flow;
        // The port was first configured with 0, so a 1 here shows the flag was stored even by a
        // call that failed.
        EXPECT_EQ(port.RtsToggle(), 1);
    }
}

TEST(CommPortSettings, SetBuffersWithABadSizeKeepsTheQueuesButStoresMaskAndTimeOut) {
    // These are the values just outside the accepted range of 1 to 32768. Each is tried in both
    // positions beside a valid 4096, which must not be stored either: the two sizes change
    // together or not at all.
    for (uint32_t bad : {0u, 32769u}) {
        TCommPort port;
        EXPECT_FALSE(port.SetBuffers(5, 77, bad, 4096));
        EXPECT_FALSE(port.SetBuffers(5, 77, 4096, bad));
        EXPECT_EQ(port.InQueueSize(), 1024u);
        EXPECT_EQ(port.OutQueueSize(), 2048u);
        EXPECT_EQ(port.EventMask(), 5u);
        EXPECT_EQ(port.Timeout(), 77u);
    }
    TCommPort port;
    // Both ends of the range are accepted.
    EXPECT_TRUE(port.SetBuffers(1, 10, 1, 32768));
    EXPECT_EQ(port.InQueueSize(), 1u);
    EXPECT_EQ(port.OutQueueSize(), 32768u);
}

TEST_F(SerialPort, AnOpenPortRefusesEverySettingAndChangesNothing) {
    ASSERT_TRUE(FPort.Open());
    TLine before = LineOf(FPort);
    // These values would pass on a closed port, so the open state is the only ground for refusal.
    EXPECT_FALSE(FPort.Configure(3, 4800, 1, 7, 2, 1, 1));
    EXPECT_FALSE(FPort.SetBuffers(0, 5, 128, 128));
    EXPECT_FALSE(FPort.SetDevicePath("/dev/null"));
    EXPECT_EQ(LineOf(FPort), before);
    // On a closed port even a failed Configure stores this flag; on an open one it must stay as it
    // was.
    EXPECT_EQ(FPort.RtsToggle(), 0);
    EXPECT_EQ(FPort.EventMask(), EvRxChar | EvTxEmpty);
    EXPECT_EQ(FPort.Timeout(), TimeoutMs);
    EXPECT_EQ(FPort.InQueueSize(), QueueSize);
    EXPECT_EQ(FPort.DevicePath(), FPty.SlavePath());
}

} // namespace comm_port_settings_test

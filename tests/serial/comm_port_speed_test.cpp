// Line speeds in both directions, read through the kernel's termios2 record (which cannot
// share a file with the C library's termios, hence this file of its own).
#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "serial_port_fixture.h"

namespace comm_port_speed_test {

// A rate set by number leaves its mark in the device's input-speed bits; a later open at a
// standard rate must not keep receiving at the old one.
TEST_F(SerialPort, EveryOpenSetsTheSameSpeedBothWays) {
    const int probe = open(FPty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    for (uint32_t baud : {250000u, 9600u, 31250u, 115200u}) {
        SCOPED_TRACE(baud);
        ASSERT_TRUE(FPort.Configure(1, baud, 0, 8, 0, 0, 0));
        ASSERT_TRUE(FPort.Open()) << FPort.ErrorText();
        struct termios2 t {};
        ASSERT_EQ(ioctl(probe, TCGETS2, &t), 0);
        EXPECT_EQ(t.c_ospeed, baud);
        EXPECT_EQ(t.c_ispeed, baud);
        EXPECT_TRUE(FPort.Close());
    }
    close(probe);
}

} // namespace comm_port_speed_test

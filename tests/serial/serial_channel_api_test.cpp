// A serial channel as a host drives it, on a pseudo-terminal named with the Linux
// extension QUENDA_SetCommDevice.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/pty_pair.h"
#include "quenda.h"

namespace serial_channel_api_test {

namespace {
void ConfigureSerial(int16_t channel, int16_t comNumber) {
    ASSERT_EQ(QUENDA_SetComm(channel, comNumber, 2, 19200, 0, 8, 0, 0), 1);
    ASSERT_EQ(QUENDA_SetParam(channel, 1, "", 502, 50, 0, 1), 1);
}
} // namespace

TEST(SerialChannel, OpensOnTheDevicePathAndHoldsItUntilClosed) {
    TPtyPair pty;
    ConfigureSerial(10, 1);
    ConfigureSerial(11, 1);
    ASSERT_EQ(QUENDA_SetCommDevice(10, pty.SlavePath().c_str()), 1);
    ASSERT_EQ(QUENDA_SetCommDevice(11, pty.SlavePath().c_str()), 1);

    EXPECT_EQ(QUENDA_OpenComm(10), 1);
    EXPECT_EQ(QUENDA_IsOpened(10), 1);
    EXPECT_EQ(QUENDA_SetCommDevice(10, ""), 0) << "refused while connected";
    EXPECT_EQ(QUENDA_OpenComm(11), 0) << "a second channel on the same device";
    EXPECT_EQ(QUENDA_IsOpened(11), 0);

    EXPECT_EQ(QUENDA_CloseComm(10), 1);
    EXPECT_EQ(QUENDA_IsOpened(10), 0);
    EXPECT_EQ(QUENDA_OpenComm(11), 1);
    EXPECT_EQ(QUENDA_CloseComm(11), 1);
}

TEST(SerialChannel, OpenOfADeviceThatIsNotThereFailsWithoutAnError) {
    ConfigureSerial(12, 1);
    ASSERT_EQ(QUENDA_SetCommDevice(12, "/dev/quenda-no-such-device"), 1);
    EXPECT_EQ(QUENDA_OpenComm(12), 0);
    EXPECT_EQ(QUENDA_IsOpened(12), 0);
    EXPECT_EQ(QUENDA_ErrorCode(12), 0);
    EXPECT_EQ(QUENDA_ErrorCount(12), 0);
}

TEST(SerialChannel, PathWinsOverThePortNumberUntilCleared) {
    if (access("/dev/ttyS255", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/ttyS255";
    TPtyPair pty;
    ConfigureSerial(13, 256);
    ASSERT_EQ(QUENDA_SetCommDevice(13, pty.SlavePath().c_str()), 1);
    ConfigureSerial(13, 256); // SetComm again leaves the path alone
    EXPECT_EQ(QUENDA_OpenComm(13), 1);
    EXPECT_EQ(QUENDA_CloseComm(13), 1);
    for (const char* cleared : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_EQ(QUENDA_SetCommDevice(13, pty.SlavePath().c_str()), 1);
        ASSERT_EQ(QUENDA_SetCommDevice(13, cleared), 1);
        EXPECT_EQ(QUENDA_OpenComm(13), 0) << "back on the absent /dev/ttyS255";
    }
}

} // namespace serial_channel_api_test

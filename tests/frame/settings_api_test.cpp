// Settings and status as a host sees them on a fresh channel.
#include <gtest/gtest.h>

#include "quenda.h"

namespace settings_api_test {

TEST(Settings, NewChannelIsOffLineWithoutErrors) {
    EXPECT_EQ(QUENDA_IsOnLine(3), 0);
    EXPECT_EQ(QUENDA_ErrorCode(3), 0);
    EXPECT_EQ(QUENDA_ErrorCount(3), 0);
    EXPECT_EQ(QUENDA_ElapsedTime(3), 0);
}

TEST(Settings, SetCommRefusesFramingModesOtherThanAsciiAndRtu) {
    for (int16_t mode : {0, 3, -1})
        EXPECT_EQ(QUENDA_SetComm(4, 1, mode, 9600, 0, 8, 0, 0), 0);
    EXPECT_EQ(QUENDA_SetComm(4, 1, 1, 9600, 0, 8, 0, 0), 1);
    EXPECT_EQ(QUENDA_SetComm(4, 1, 2, 19200, 2, 7, 2, 2), 1);
}

TEST(Settings, SetCommReportsTheFirstValueThePortRefuses) {
    struct {
        int16_t port;
        int32_t baud;
        uint8_t parity, dataBits, stopBits;
        int16_t flow;
    } bad[] = {{0, 9600, 0, 8, 0, 0},   {257, 9600, 0, 8, 0, 0}, {1, 100, 0, 8, 0, 0},
               {1, 921601, 0, 8, 0, 0}, {1, 9600, 5, 8, 0, 0},   {1, 9600, 0, 3, 0, 0},
               {1, 9600, 0, 9, 0, 0},   {1, 9600, 0, 8, 3, 0},   {1, 9600, 0, 8, 0, 3},
               {1, 9600, 0, 8, 0, -1}};
    for (auto& b : bad)
        EXPECT_EQ(QUENDA_SetComm(5, b.port, 2, b.baud, b.parity, b.dataBits, b.stopBits, b.flow), 0)
            << b.port << " " << b.baud;
}

TEST(Settings, ClearErrorKeepsTheCount) {
    QUENDA_ClearError(6);
    EXPECT_EQ(QUENDA_ErrorCode(6), 0);
    EXPECT_EQ(QUENDA_ErrorCount(6), 0);
}

} // namespace settings_api_test

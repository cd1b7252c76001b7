// QUENDA_OPTION_RS485 on Linux: the driver is asked for its RS-485 mode at the port's
// opening, seen through a preloaded shim (rs485_shim.c) since a pseudo-terminal has none.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/serial.h>

#include <cerrno>

#include "fixtures/pty_pair.h"
#include "quenda.h"

namespace {

constexpr int16_t Channel = 42;

struct TShim {
    int (*Calls)() = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "Rs485ShimCalls"));
    unsigned (*Flags)() = reinterpret_cast<unsigned (*)()>(dlsym(RTLD_DEFAULT, "Rs485ShimFlags"));
    void (*Refuse)(int) = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "Rs485ShimRefuse"));
};

class TRs485 : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FShim.Calls, nullptr) << "run with LD_PRELOAD of the RS-485 shim";
        ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FLine.SlavePath().c_str()));
        ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 19200, 2, 8, 0, 0));
        ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 50, 0, 1));
    }
    void TearDown() override {
        QUENDA_CloseComm(Channel);
        QUENDA_SetOption(Channel, QUENDA_OPTION_RS485, 0);
        FShim.Refuse(0);
    }

    TShim FShim;
    TPtyPair FLine;
};

TEST_F(TRs485, OffTheDriverIsNotAsked) {
    EXPECT_EQ(QUENDA_GetOption(Channel, QUENDA_OPTION_RS485), 0);
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    EXPECT_EQ(FShim.Calls(), 0);
}

TEST_F(TRs485, OnEachOpeningAsksForRtsWhileSending) {
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RS485, 1), 1);
    EXPECT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RS485, 2), 0);
    for (int opening = 1; opening <= 2; ++opening) {
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        EXPECT_EQ(FShim.Calls(), opening);
        EXPECT_EQ(FShim.Flags(), static_cast<unsigned>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND));
        EXPECT_EQ(QUENDA_ErrorCode(Channel), 0);
        ASSERT_TRUE(QUENDA_CloseComm(Channel));
    }
    // The line works as before: a request goes out (and nothing answers).
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    uint16_t value = 0;
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, 1, 1, 1, &value, 2), 4120);
    EXPECT_EQ(FLine.Read(8, 200).size(), 8u);
}

// A device without the mode: the opening fails with its error number.
TEST_F(TRs485, ADeviceThatRefusesFailsTheOpening) {
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RS485, 1), 1);
    for (int error : {ENOTTY, EINVAL}) {
        FShim.Refuse(error);
        EXPECT_FALSE(QUENDA_OpenComm(Channel));
        EXPECT_FALSE(QUENDA_IsOpened(Channel));
        EXPECT_EQ(QUENDA_ErrorCode(Channel), error);
    }
    // The pty is free again: the failed opening let go of the device.
    FShim.Refuse(0);
    EXPECT_TRUE(QUENDA_OpenComm(Channel));
}

} // namespace

#pragma once
// One channel of the extension tests through QUENDA.dll's import library, given back as
// the library starts it when the test ends; the item set and the outage steps that the TCP
// and the COM-port reconnection share.
#include <gtest/gtest.h>

#include "fixtures/elapsed.h"
#include "fixtures/wait_until.h"
#include "peer_link.h"
#include "quenda.h"

class TExtensionChannel : public testing::Test {
protected:
    static constexpr int16_t Channel = 30;
    static constexpr int16_t SlaveId = 17; // the peer's RTU slave; any id over TCP
    static constexpr int32_t IntervalMs = 200;

    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetTrace(Channel, nullptr, nullptr);
        QUENDA_SetCommDevice(Channel, nullptr);
        const int32_t defaults[] = {0, 0, 100, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        for (int32_t option = 1; option <= QUENDA_OPTION_IN_FLIGHT; ++option)
            QUENDA_SetOption(Channel, option, defaults[option - 1]);
    }

    static int32_t State(int16_t index) { return QUENDA_GetItemState(Channel, index); }

    void OpenChannel() {
        ASSERT_EQ(QUENDA_OpenComm(Channel), 1);
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
    }

    // A cyclic item (0), a refresh item (1) and a cyclic item to write (2), holding
    // registers 1..3, polled with reconnection every intervalMs.
    void StartPolling(int32_t intervalMs) {
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_RECONNECT, intervalMs), 1);
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 1, 2), 0);
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 2, 1), 1);
        ASSERT_EQ(QUENDA_AddItem(Channel, 0, SlaveId, 3, 3, 2), 2);
        ASSERT_NO_FATAL_FAILURE(OpenChannel());
        ASSERT_EQ(QUENDA_StartComm(Channel), 1);
        ASSERT_TRUE(WaitUntil([] { return State(0) == 1 && State(1) == 1; }));
    }

    // The states of the outage, and a write set meanwhile stays pending.
    static void ExpectOutage() {
        EXPECT_TRUE(WaitUntil([] { return State(0) == 0 && State(1) == 2; }));
        EXPECT_EQ(QUENDA_IsOnLine(Channel), 0);
        EXPECT_EQ(QUENDA_IsStarted(Channel), 1);
        EXPECT_EQ(QUENDA_SetDecimalValue(Channel, 2, 77), 1);
        EXPECT_EQ(State(2), 3);
    }

    // Polling resumes within the interval plus a few seconds, and the write set during the
    // outage reaches the slave.
    static void ExpectResumed() {
        EXPECT_TRUE(WaitUntil([] { return State(0) == 1 && State(1) == 1; }, IntervalMs + 5000));
        EXPECT_TRUE(WaitUntil([] { return State(2) == 1; }));
        EXPECT_EQ(QUENDA_IsOnLine(Channel), 1);
        EXPECT_EQ(QUENDA_StopComm(Channel), 1);
        uint16_t value = 0;
        EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, SlaveId, 3, 1, &value, sizeof value), 0);
        EXPECT_EQ(value, 77);
    }
};

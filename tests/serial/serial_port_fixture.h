#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fixtures/elapsed.h"
#include "fixtures/pty_pair.h"
#include "serial/comm_port.h"

// A port on one end of a pseudo-terminal pair, with the channel's event mask, a short
// time-out and small queues so that queue limits are cheap to reach.
class SerialPort : public ::testing::Test {
protected:
    static constexpr uint32_t QueueSize = 64;
    static constexpr uint32_t TimeoutMs = 50;

    void SetUp() override {
        ASSERT_TRUE(FPort.SetBuffers(EvRxChar | EvTxEmpty, TimeoutMs, QueueSize, QueueSize));
        ASSERT_TRUE(FPort.SetDevicePath(FPty.SlavePath()));
    }

    // Reads what the port holds until count bytes have come (the pty delivers in chunks).
    std::string ReadPort(size_t count) {
        std::string all;
        for (int i = 0; i < 100 && all.size() < count; ++i) {
            uint32_t events = 0;
            TCommStatus status;
            FPort.WaitEvents(events, 100, status);
            ByteString chunk;
            if (!FPort.Read(chunk, 0)) break;
            all += chunk;
        }
        return all;
    }

    TPtyPair FPty;
    TCommPort FPort;
};

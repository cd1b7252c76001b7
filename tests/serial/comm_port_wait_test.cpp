// Event waits against a Close from another thread, and what a wait costs.
#include <time.h>

#include <atomic>
#include <thread>

#include "serial_port_fixture.h"

namespace comm_port_wait_test {

namespace {
double ThreadCpuMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}
} // namespace

TEST_F(SerialPort, CloseFromAnotherThreadEndsAWaitAtOnce) {
    ASSERT_TRUE(FPort.Open());
    std::atomic<bool> result{true};
    double waitedMs = 0;
    std::thread waiter([&] {
        uint32_t events = 0;
        TCommStatus status;
        auto start = std::chrono::steady_clock::now();
        result = FPort.WaitEvents(events, 10000, status);
        waitedMs = MsSince(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(FPort.Close());
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_LT(waitedMs, 5000.0) << "the wait ran into its time-out";
    EXPECT_EQ(FPort.ErrorText(), "Close Comm WaitEvents()");
}

TEST_F(SerialPort, WaitWithNothingArrivingSleeps) {
    for (uint32_t mask : {EvRxChar | EvTxEmpty, EvTxEmpty}) { // also with nothing to poll
        ASSERT_TRUE(FPort.SetBuffers(mask, TimeoutMs, QueueSize, QueueSize));
        ASSERT_TRUE(FPort.Open());
        uint32_t events = 0;
        TCommStatus status;
        double cpu = ThreadCpuMs();
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(FPort.WaitEvents(events, 300, status));
        double wall = MsSince(start);
        cpu = ThreadCpuMs() - cpu;
        EXPECT_GE(wall, 250.0) << "ended before its time-out";
        EXPECT_LT(cpu, wall / 3) << "a wait must sleep, not spin";
        EXPECT_EQ(FPort.ErrorText(), "Wait Timeout in WaitEvents()");
        EXPECT_TRUE(FPort.Close());
    }
}

// A waiter that keeps waiting while the far end sends, closed at varying moments and
// reopened each round: its last wait must end with the close, and (under ThreadSanitizer)
// no wait may touch the descriptors after Close has released them.
TEST_F(SerialPort, WaitsEndingWhileCloseRunsNeverUseReleasedDescriptors) {
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(FPort.Open());
        std::atomic<bool> started{false};
        std::atomic<int> waits{0};
        std::thread waiter([&] {
            for (int i = 0; i < 10000; ++i) {
                uint32_t events = 0;
                TCommStatus status;
                started = true;
                ++waits;
                if (!FPort.WaitEvents(events, 1000, status) && !FPort.IsOpen()) return;
                ByteString data;
                FPort.Read(data, 0);
            }
        });
        for (int i = 0; i < 1000 && !started; ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        FPty.Write("x");
        std::this_thread::sleep_for(std::chrono::microseconds(100 * (round % 7)));
        EXPECT_TRUE(FPort.Close());
        waiter.join();
        EXPECT_GT(waits.load(), 0);
    }
}

} // namespace comm_port_wait_test

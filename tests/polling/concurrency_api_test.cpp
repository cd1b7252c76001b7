// Host threads read and write typed values and switch pages while the worker polls:
// no float is torn within a block, and no write is lost. Meant to run under
// ThreadSanitizer as well.
#include <atomic>
#include <cstring>

#include "poll_channel.h"

namespace concurrency_api_test {

namespace {
uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float FromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Both halves equal: a float that mixes two answers shows as halves that differ.
uint32_t Twin(uint32_t k) {
    return (k & 0xFFFF) << 16 | (k & 0xFFFF);
}
} // namespace

using TConcurrency = TPollChannel;

TEST_P(TConcurrency, HostThreadsWhileTheWorkerPolls) {
    Configure(200, 0, 1);
    // Per page: a float the slave changes (items a, a+1) and one the host sets (a+2, a+3).
    for (int16_t page : {1, 2})
        for (int16_t a = 0; a < 4; ++a)
            Add(3, static_cast<int16_t>(page * 10 + a), 2, page);
    OpenAndStart();

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, reads{0};
    uint32_t lastSet[2] = {0, 0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] { // the slave's own changes, both halves at once
        for (uint32_t k = 1; !stop && k < 100000; ++k) {
            FSlave->WithMapping([&](modbus_mapping_t* m) {
                for (int a : {10, 20}) {
                    m->tab_registers[a - 1] = static_cast<uint16_t>(k);
                    m->tab_registers[a] = static_cast<uint16_t>(k);
                }
            });
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&, r] {
            for (int n = 0; !stop && n < 1000000; ++n) {
                float f = 0;
                if (!QUENDA_GetFloatValue(Channel, static_cast<int16_t>(4 * r), &f)) continue;
                uint32_t bits = Bits(f);
                if (bits >> 16 != (bits & 0xFFFF)) ++torn;
                ++reads;
            }
        });
    threads.emplace_back([&] {
        for (uint32_t j = 1; !stop && j < 100000; ++j) {
            for (int p = 0; p < 2; ++p) {
                uint32_t pattern = Twin(j * 2 + static_cast<uint32_t>(p));
                ASSERT_TRUE(QUENDA_SetFloatValue(Channel, static_cast<int16_t>(4 * p + 2),
                                                 FromBits(pattern)));
                lastSet[p] = pattern;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    threads.emplace_back([&] {
        for (int16_t n = 0; !stop && n < 10000; ++n) {
            ASSERT_TRUE(QUENDA_SetActivePage(Channel, static_cast<int16_t>(1 + n % 2)));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";

    // Once the host has stopped setting, each page's last values reach the slave.
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(testing::Message() << "page " << p + 1);
        ASSERT_TRUE(QUENDA_SetActivePage(Channel, static_cast<int16_t>(p + 1)));
        int16_t first = static_cast<int16_t>(4 * p + 2);
        ASSERT_TRUE(WaitUntil([&] { return State(first) == 1 && State(first + 1) == 1; }));
        int a = (p + 1) * 10 + 2;
        EXPECT_EQ(Register(a), lastSet[p] & 0xFFFF);
        EXPECT_EQ(Register(a + 1), lastSet[p] >> 16);
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TConcurrency, testing::ValuesIn(LinksWhere(LibmodbusLink)),
                         LinkName);

} // namespace concurrency_api_test

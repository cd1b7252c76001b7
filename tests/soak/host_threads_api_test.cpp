// Host threads in random order for a bounded time: each driver thread alone drives its own
// channels through open, close, start, stop, settings, item edits and direct requests,
// while value threads read and set items on the same channels. Meanwhile one steady
// channel polls two floats, one the slave changes and one host threads set, while other
// host threads get them. Nothing may hang or crash; under ThreadSanitizer nothing may
// race; no float is torn and the last value set reaches the slave. Afterwards every
// channel still polls, and closing leaves no thread and no descriptor behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "fixtures/libmodbus_slave.h"
#include "fixtures/process_resources.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace host_threads_api_test {

namespace {
using TClock = std::chrono::steady_clock;
constexpr int16_t FirstChannel = 40;
constexpr int Drivers = 3;
constexpr int ChannelsPerDriver = 2;
constexpr int ChannelCount = Drivers * ChannelsPerDriver;
constexpr int ValueThreads = 3;
const int16_t SteadyChannel = static_cast<int16_t>(FirstChannel + ChannelCount);
constexpr int SteadyThreads = 4;   // the slave's changes, a setter and two getters
constexpr int SteadyAddress = 101; // two floats at 101-102 (the slave's) and 103-104
constexpr int RunMs = 12000;
constexpr int HangMs = 15000; // no progress for this long is a hang

int16_t Channel(int n) {
    return static_cast<int16_t>(FirstChannel + n);
}

int16_t Pick(std::mt19937& random, int low, int high) {
    return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(random));
}

void Configure(int16_t c, int port, std::mt19937& random) {
    QUENDA_SetParam(c, 2, "127.0.0.1", port, Pick(random, 30, 200), Pick(random, 0, 5),
                    Pick(random, 1, 2));
}

void EditItems(int16_t c, std::mt19937& random) {
    const int16_t count = static_cast<int16_t>(QUENDA_ItemsCount(c));
    const int16_t page = Pick(random, 0, 2), area = Pick(random, 1, 4);
    const int16_t address = Pick(random, 1, 24), access = Pick(random, 0, 2);
    switch (Pick(random, 0, 4)) {
    case 0:
        QUENDA_AddItem(c, page, 1, area, address, access);
        break;
    case 1:
        QUENDA_InsertItem(c, Pick(random, -1, count), page, 1, area, address, access);
        break;
    case 2:
        QUENDA_DeleteItem(c, Pick(random, -1, count));
        break;
    case 3:
        QUENDA_SetItem(c, Pick(random, -1, count), tagMBusItemDef{page, 1, area, address, access});
        break;
    default:
        if (count > 12) QUENDA_ClearItems(c);
    }
}

// A direct request gives 0 or its base plus a code of its own or a request code.
void DirectRequest(int16_t c, std::mt19937& random) {
    uint16_t words[4] = {1, 2, 3, 4};
    uint8_t bits[4] = {1, 0, 1, 1};
    const int16_t address = Pick(random, 1, 24), quantity = Pick(random, 1, 4);
    int32_t code = 0, base = 0;
    switch (Pick(random, 0, 3)) {
    case 0:
        code = QUENDA_ReadHoldingRegisters(c, 1, address, quantity, words, sizeof words);
        base = 4000;
        break;
    case 1:
        code = QUENDA_WriteHoldingRegisters(c, 1, address, quantity, words, sizeof words);
        base = 5000;
        break;
    case 2:
        code = QUENDA_ReadCoilStatus(c, 1, address, quantity, bits, sizeof bits);
        base = 8000;
        break;
    default:
        code = QUENDA_WriteCoilStatus(c, 1, address, quantity, bits, sizeof bits);
        base = 9000;
    }
    EXPECT_TRUE(code == 0 || (code > base && code < base + 140)) << code;
}

void DriveOnce(int16_t c, int port, std::mt19937& random) {
    switch (Pick(random, 0, 9)) {
    case 0:
        QUENDA_OpenComm(c);
        break;
    case 1:
        QUENDA_CloseComm(c);
        break;
    case 2:
    case 3:
        QUENDA_StartComm(c);
        break;
    case 4:
        QUENDA_StopComm(c);
        break;
    case 5:
        Configure(c, port, random);
        break;
    case 6:
        QUENDA_SetActivePage(c, Pick(random, 0, 2));
        break;
    case 7:
        DirectRequest(c, random);
        break;
    default:
        EditItems(c, random);
    }
}

// A getter, then a setter of the value got (changed), of one of the five value types.
template <typename T, typename TGet, typename TSet>
void GetThenSet(int16_t c, int16_t i, TGet get, TSet set, T change) {
    T value{};
    get(c, i, &value);
    set(c, i, static_cast<T>(value + change));
}

void UseValuesOnce(int16_t c, std::mt19937& random) {
    const int16_t i = Pick(random, -1, QUENDA_ItemsCount(c));
    tagMBusItemDef def{};
    switch (Pick(random, 0, 7)) {
    case 0:
        return GetThenSet<uint8_t>(c, i, QUENDA_GetBooleanValue, QUENDA_SetBooleanValue, 1);
    case 1:
        return GetThenSet<uint16_t>(c, i, QUENDA_GetDecimalValue, QUENDA_SetDecimalValue, 7);
    case 2:
        return GetThenSet<int16_t>(c, i, QUENDA_GetIntegerValue, QUENDA_SetIntegerValue, -3);
    case 3:
        return GetThenSet<float>(c, i, QUENDA_GetFloatValue, QUENDA_SetFloatValue, 1.5f);
    case 4:
        return GetThenSet<double>(c, i, QUENDA_GetDoubleValue, QUENDA_SetDoubleValue, -0.25);
    case 5:
        QUENDA_GetItem(c, i, &def);
        QUENDA_GetItemState(c, i);
        return;
    default:
        QUENDA_IsOnLine(c);
        QUENDA_ErrorCode(c);
        QUENDA_ErrorCount(c);
        QUENDA_ElapsedTime(c);
        QUENDA_GetActivePage(c);
        QUENDA_IsStarted(c);
        QUENDA_IsOpened(c);
    }
}

// Runs body until stop, counting its rounds so that a hang shows; a finished thread counts
// UINT64_MAX.
std::thread Worker(std::atomic<bool>& stop, std::atomic<uint64_t>& progress, uint32_t seed,
                   std::function<void(std::mt19937&)> body) {
    return std::thread([&stop, &progress, seed, body] {
        std::mt19937 random(seed);
        for (uint64_t n = 0; !stop && n < 100000000; ++n) {
            body(random);
            progress.fetch_add(1);
            if (Pick(random, 0, 3) == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(Pick(random, 0, 2000)));
        }
        progress = UINT64_MAX;
    });
}

// Lets the threads run for RunMs, then stops them and waits until all have finished;
// aborts (a hung thread cannot be joined) when one of them makes no progress for HangMs.
void Watch(std::vector<std::atomic<uint64_t>>& progress, std::atomic<bool>& stop) {
    std::vector<uint64_t> seen(progress.size(), 0);
    std::vector<TClock::time_point> moved(progress.size(), TClock::now());
    const auto end = TClock::now() + std::chrono::milliseconds(RunMs);
    for (size_t running = progress.size(); running > 0;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (TClock::now() >= end) stop = true;
        running = 0;
        for (size_t t = 0; t < progress.size(); ++t) {
            const uint64_t now = progress[t].load();
            if (now == UINT64_MAX) continue;
            ++running;
            if (now != seen[t]) {
                seen[t] = now;
                moved[t] = TClock::now();
            } else if (TClock::now() - moved[t] > std::chrono::milliseconds(HangMs)) {
                std::fprintf(stderr, "host thread %zu made no progress: hang\n", t);
                std::abort();
            }
        }
    }
}

// One polled register on the channel from clean settings: it must come on line.
void ExpectStillPolls(int16_t c, int port) {
    QUENDA_CloseComm(c);
    ASSERT_TRUE(QUENDA_ClearItems(c));
    ASSERT_TRUE(QUENDA_SetParam(c, 2, "127.0.0.1", port, 500, 5, 2));
    ASSERT_GE(QUENDA_AddItem(c, 0, 1, 3, 1, 2), 0);
    ASSERT_TRUE(QUENDA_SetActivePage(c, 0));
    ASSERT_TRUE(QUENDA_OpenComm(c));
    ASSERT_TRUE(WaitUntil([&] { return QUENDA_IsOpened(c) != 0; }, 5000)) << c;
    ASSERT_TRUE(QUENDA_StartComm(c));
    EXPECT_TRUE(WaitUntil([&] { return QUENDA_IsOnLine(c) != 0; }, 5000)) << c;
    QUENDA_StopComm(c);
    QUENDA_CloseComm(c);
    QUENDA_ClearItems(c);
}

// A float whose two halves are equal: one that mixes two values shows halves that differ.
float Twin(uint32_t k) {
    const uint16_t halves[2] = {static_cast<uint16_t>(k), static_cast<uint16_t>(k)};
    float f;
    std::memcpy(&f, halves, sizeof f);
    return f;
}

bool IsTwin(float f) {
    uint16_t halves[2];
    std::memcpy(halves, &f, sizeof halves);
    return halves[0] == halves[1];
}

// Four holding registers in one block: the slave's float (items 0-1), the host's (2-3).
void StartSteadyChannel(int port) {
    ASSERT_TRUE(QUENDA_SetParam(SteadyChannel, 2, "127.0.0.1", port, 500, 0, 2));
    for (int a = SteadyAddress; a < SteadyAddress + 4; ++a)
        ASSERT_GE(QUENDA_AddItem(SteadyChannel, 0, 1, 3, static_cast<int16_t>(a), 2), 0);
    ASSERT_TRUE(QUENDA_OpenComm(SteadyChannel));
    ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(SteadyChannel) != 0; }, 5000));
    ASSERT_TRUE(QUENDA_StartComm(SteadyChannel));
}

// The value set last has been written and read back, and the slave holds it: the first
// time both items are valid again after a set, the write is done, or it was lost.
bool Written(TLibmodbusSlave& slave, uint32_t k) {
    if (!WaitUntil(
            [] {
                return QUENDA_GetItemState(SteadyChannel, 2) == 1 &&
                       QUENDA_GetItemState(SteadyChannel, 3) == 1;
            },
            5000))
        return false;
    bool held = false;
    slave.WithMapping([&](modbus_mapping_t* m) {
        held = m->tab_registers[SteadyAddress + 1] == static_cast<uint16_t>(k) &&
               m->tab_registers[SteadyAddress + 2] == static_cast<uint16_t>(k);
    });
    return held;
}

struct TSteadyRecord {
    std::atomic<uint32_t> SlaveValue{0};
    std::atomic<uint32_t> LastSet{0};
    std::atomic<int> Torn{0};
    std::atomic<int> Reads{0};
    std::atomic<int> Lost{0};
};

std::function<void(std::mt19937&)> SteadyBody(int role, TLibmodbusSlave& slave,
                                              TSteadyRecord& record) {
    switch (role) {
    case 0:
        return [&](std::mt19937&) {
            const uint32_t k = ++record.SlaveValue;
            slave.WithMapping([k](modbus_mapping_t* m) {
                m->tab_registers[SteadyAddress - 1] = static_cast<uint16_t>(k);
                m->tab_registers[SteadyAddress] = static_cast<uint16_t>(k);
            });
        };
    case 1:
        return [&](std::mt19937& random) {
            const uint32_t k = record.LastSet + 1;
            ASSERT_TRUE(QUENDA_SetFloatValue(SteadyChannel, 2, Twin(k)));
            record.LastSet = k;
            // Now and then the setter pauses until its value has come back.
            if (Pick(random, 0, 9) == 0 && !Written(slave, k)) ++record.Lost;
        };
    default:
        return [&](std::mt19937& random) {
            float f = 0;
            if (!QUENDA_GetFloatValue(SteadyChannel, static_cast<int16_t>(2 * Pick(random, 0, 1)),
                                      &f))
                return;
            ++record.Reads;
            if (!IsTwin(f)) ++record.Torn;
        };
    }
}

void StopSteadyChannel() {
    QUENDA_StopComm(SteadyChannel);
    QUENDA_CloseComm(SteadyChannel);
    QUENDA_ClearItems(SteadyChannel);
}
} // namespace

TEST(HostThreads, RandomDriversAndValueThreadsOnTheSameChannels) {
    const TProcessResources before;
    auto slave = TLibmodbusSlave::Tcp();
    const int port = slave->Port();
    const uint32_t seed = std::random_device{}();
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("seed " + std::to_string(seed));

    StartSteadyChannel(port);
    TSteadyRecord steady;
    std::atomic<bool> stop{false};
    std::vector<std::atomic<uint64_t>> progress(Drivers + ValueThreads + SteadyThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < Drivers; ++t)
        threads.push_back(Worker(stop, progress[t], seed + t, [t, port](std::mt19937& random) {
            DriveOnce(Channel(t * ChannelsPerDriver + Pick(random, 0, ChannelsPerDriver - 1)), port,
                      random);
        }));
    for (int t = 0; t < ValueThreads; ++t)
        threads.push_back(
            Worker(stop, progress[Drivers + t], seed + 100 + t, [](std::mt19937& random) {
                UseValuesOnce(Channel(Pick(random, 0, ChannelCount - 1)), random);
            }));
    for (int t = 0; t < SteadyThreads; ++t) {
        const size_t slot = Drivers + ValueThreads + t;
        threads.push_back(
            Worker(stop, progress[slot], seed + 200 + t, SteadyBody(t, *slave, steady)));
    }
    Watch(progress, stop);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(steady.Torn, 0) << "of " << steady.Reads << " reads";
    EXPECT_GT(steady.Reads, 0);
    EXPECT_TRUE(Written(*slave, steady.LastSet));
    EXPECT_EQ(steady.Lost, 0) << "writes lost";
    StopSteadyChannel();

    for (int n = 0; n < ChannelCount; ++n)
        ExpectStillPolls(Channel(n), port);
    slave.reset();
    const TProcessResources after = Settled(before);
    EXPECT_EQ(after.Threads, before.Threads);
    EXPECT_EQ(after.Descriptors, before.Descriptors);
}

} // namespace host_threads_api_test

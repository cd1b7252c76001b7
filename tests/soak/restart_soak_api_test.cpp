// 255 channels poll and write one quenda-sim over TCP while the slave is stopped and
// started again twice. The test acts as a host: the library does not reconnect, so the
// host reopens and restarts each channel it finds closed. After the last restart every
// channel comes back on line, the last value the host set on each item reaches the
// slave, and closing leaves no thread and no descriptor behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/process_resources.h"
#include "fixtures/wait_until.h"
#include "quenda.h"
#include "tools/process.h"

namespace restart_soak_api_test {

namespace {
using TClock = std::chrono::steady_clock;
constexpr int ChannelCount = 255;
constexpr int ItemCount = 4; // 0 a register, 1-2 a float, 3 a coil
// Registers the simulator never moves; channel c owns 4 addresses from here.
int16_t Base(int c) {
    return static_cast<int16_t>(1000 + 4 * c);
}

// What the host set last on one channel's items.
struct TValues {
    uint16_t Number = 0;
    float Float = 0;
    uint8_t Coil = 0;
};

// The host side: one state per channel, tended from one thread as a host does.
class THost {
public:
    explicit THost(int port) : FChannels(ChannelCount) {
        for (int16_t c = 0; c < ChannelCount; ++c) {
            EXPECT_TRUE(QUENDA_SetParam(c, 2, "127.0.0.1", port, 1000, 50, 2));
            EXPECT_TRUE(QUENDA_ClearItems(c));
            for (int16_t a = 0; a < 3; ++a)
                EXPECT_GE(QUENDA_AddItem(c, 0, 1, 3, static_cast<int16_t>(Base(c) + a), 2), 0);
            EXPECT_GE(QUENDA_AddItem(c, 0, 1, 1, Base(c), 2), 0);
            Open(c);
        }
    }
    ~THost() {
        for (int16_t c = 0; c < ChannelCount; ++c) {
            QUENDA_CloseComm(c);
            QUENDA_ClearItems(c);
        }
    }

    // Runs the host's loop until done() holds or limitMs passed; true when it held.
    template <typename F> bool RunUntil(F done, int limitMs, bool setting) {
        return WaitUntil(
            [&] {
                for (int16_t c = 0; c < ChannelCount; ++c) {
                    Tend(c);
                    if (setting) Set(c);
                }
                return done();
            },
            limitMs, 20);
    }
    void RunFor(int ms, bool setting) {
        RunUntil([] { return false; }, ms, setting);
    }

    bool AllOnLine() const {
        for (int16_t c = 0; c < ChannelCount; ++c)
            if (!FChannels[c].Running || !QUENDA_IsOnLine(c)) return false;
        return true;
    }
    bool NothingPending() const {
        for (int16_t c = 0; c < ChannelCount; ++c)
            for (int16_t i = 0; i < ItemCount; ++i)
                if (QUENDA_GetItemState(c, i) == 3) return false;
        return true;
    }
    const TValues& Last(int c) const { return FChannels[c].Last; }
    int Reopened() const { return FReopened; }

private:
    struct TChannel {
        bool Running = false;
        TClock::time_point Since;
        TValues Last;
    };

    void Open(int16_t c) {
        QUENDA_OpenComm(c); // stops the worker first
        FChannels[c] = {false, TClock::now(), FChannels[c].Last};
    }
    // Starts a channel once connected, retries a connection that failed or hangs, and
    // reopens a started channel whose connection was lost.
    void Tend(int16_t c) {
        TChannel& ch = FChannels[c];
        const bool opened = QUENDA_IsOpened(c);
        if (ch.Running && !opened) {
            ++FReopened;
            Open(c);
        } else if (!ch.Running && opened) {
            ch.Running = QUENDA_StartComm(c);
        } else if (!ch.Running && TClock::now() - ch.Since > std::chrono::milliseconds(300)) {
            Open(c);
        }
    }
    void Set(int16_t c) {
        ++FRound;
        TValues& v = FChannels[c].Last;
        v = {static_cast<uint16_t>(c * 31 + FRound), c + (FRound % 1000) * 0.25f,
             static_cast<uint8_t>((FRound + c) & 1)};
        EXPECT_TRUE(QUENDA_SetDecimalValue(c, 0, v.Number));
        EXPECT_TRUE(QUENDA_SetFloatValue(c, 1, v.Float));
        EXPECT_TRUE(QUENDA_SetBooleanValue(c, 3, v.Coil));
    }

    std::vector<TChannel> FChannels;
    uint32_t FRound = 0;
    int FReopened = 0;
};

std::unique_ptr<TSimulator> StartSimulator(int port) {
    return std::make_unique<TSimulator>(std::vector<std::string>{"--port", std::to_string(port)});
}

// The slave's memory for channel c, by direct requests; false when a read failed.
bool ReadBack(int16_t c, TValues& v) {
    uint16_t words[3] = {};
    uint8_t coil = 0;
    if (QUENDA_ReadHoldingRegisters(c, 1, Base(c), 3, words, sizeof words) != 0 ||
        QUENDA_ReadCoilStatus(c, 1, Base(c), 1, &coil, 1) != 0)
        return false;
    const uint32_t bits = uint32_t(words[2]) << 16 | words[1]; // low word first
    v.Number = words[0];
    std::memcpy(&v.Float, &bits, sizeof v.Float);
    v.Coil = coil;
    return true;
}
} // namespace

TEST(RestartSoak, ChannelsComeBackAndNoWriteIsLost) {
    if (std::string(QUENDA_SIM_PATH).empty()) GTEST_SKIP() << "built without quenda-sim";
    const TProcessResources before;
    std::unique_ptr<TSimulator> sim = StartSimulator(0);
    const int port = sim->Port();
    ASSERT_GT(port, 0);
    {
        THost host(port);
        for (int restart = 1; restart <= 2; ++restart) {
            ASSERT_TRUE(host.RunUntil([&] { return host.AllOnLine(); }, 60000, true))
                << "before restart " << restart;
            host.RunFor(2000, true);
            sim.reset(); // stopped by its pid; its connections close
            host.RunFor(500, true);
            sim = StartSimulator(port);
            ASSERT_EQ(sim->Port(), port) << "restart " << restart;
        }
        // The restarted slave has lost what was written before: from here on the host
        // sets every item again, then stops setting and lets the writes go out.
        ASSERT_TRUE(host.RunUntil([&] { return host.AllOnLine(); }, 60000, true));
        host.RunFor(2000, true);
        ASSERT_TRUE(
            host.RunUntil([&] { return host.AllOnLine() && host.NothingPending(); }, 30000, false));
        EXPECT_GE(host.Reopened(), 2 * ChannelCount);

        for (int16_t c = 0; c < ChannelCount; ++c)
            ASSERT_TRUE(QUENDA_StopComm(c)) << c;
        for (int16_t c = 0; c < ChannelCount; ++c) {
            TValues v;
            ASSERT_TRUE(ReadBack(c, v)) << "channel " << c;
            EXPECT_EQ(v.Number, host.Last(c).Number) << "channel " << c;
            EXPECT_EQ(v.Float, host.Last(c).Float) << "channel " << c;
            EXPECT_EQ(v.Coil, host.Last(c).Coil) << "channel " << c;
        }
    } // every channel closed
    const TProcessResources after = Settled(before);
    EXPECT_EQ(after.Threads, before.Threads);
    EXPECT_EQ(after.Descriptors, before.Descriptors);
}

} // namespace restart_soak_api_test

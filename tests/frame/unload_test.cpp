// Unloading the library while channels are started: it waits for the workers, returns,
// and leaves no thread behind. The library is loaded here on its own, so that dlclose
// really unmaps it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixtures/process_resources.h"
#include "fixtures/pty_pair.h"
#include "library_symbol.h"

namespace unload_test {

namespace {
// Whether another opener could take the device now (the library holds it exclusively
// while its port is open).
bool DeviceFree(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}
} // namespace

TEST(Unload, WaitsForStartedWorkersAndLeavesNoThread) {
    TPtyPair silentLine; // nobody answers on it
    size_t before = ThreadCount();
    void* library = dlopen(QUENDA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto addItem = Symbol<int32_t (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t)>(
        library, "QUENDA_AddItem");
    auto setParam =
        Symbol<uint8_t (*)(int16_t, int16_t, const char*, int32_t, int32_t, int32_t, int32_t)>(
            library, "QUENDA_SetParam");
    auto setDevice = Symbol<uint8_t (*)(int16_t, const char*)>(library, "QUENDA_SetCommDevice");
    auto openComm = Symbol<uint8_t (*)(int16_t)>(library, "QUENDA_OpenComm");
    auto startComm = Symbol<uint8_t (*)(int16_t)>(library, "QUENDA_StartComm");
    ASSERT_TRUE(addItem && setParam && setDevice && openComm && startComm);

    // Channel 0 waits for a silent slave, channels 1 to 3 cycle without a line.
    ASSERT_GE(addItem(0, 0, 1, 3, 1, 2), 0);
    ASSERT_TRUE(setDevice(0, silentLine.SlavePath().c_str()));
    ASSERT_TRUE(setParam(0, 1, "", 502, 50, 20, 2));
    ASSERT_TRUE(openComm(0));
    EXPECT_FALSE(DeviceFree(silentLine.SlavePath()));
    for (int16_t channel = 0; channel < 4; ++channel)
        ASSERT_TRUE(startComm(channel));
    EXPECT_EQ(ThreadCount(), before + 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // channel 0 is in a block

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(dlopen(QUENDA_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "still mapped";
    EXPECT_EQ(ThreadCount(), before);
    EXPECT_TRUE(DeviceFree(silentLine.SlavePath())) << "the port of an open channel was not closed";
}

} // namespace unload_test

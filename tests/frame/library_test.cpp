// Loads and unloads libquenda.so the way a host does, without linking it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "fixtures/export_list.h"
#include "library_symbol.h"

namespace library_test {

namespace {

std::set<std::string> DynamicSymbols() {
    std::string command = "nm -D --defined-only " + std::string(QUENDA_LIBRARY_PATH);
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], type[8], name[400];
        if (sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
    }
    pclose(pipe);
    return names;
}

} // namespace

TEST(Library, ExportsExactlyTheQuendaFunctions) {
    std::set<std::string> expected(ExportedFunctions().begin(), ExportedFunctions().end());
    EXPECT_EQ(DynamicSymbols(), expected);
}

TEST(Library, LoadBuildsDefaultChannelsAndUnloadRemovesTheLibrary) {
    void* handle = dlopen(QUENDA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Flag = uint8_t (*)(int16_t);
    using Number = int32_t (*)(int16_t);
    auto isOpened = Symbol<Flag>(handle, "QUENDA_IsOpened");
    auto isStarted = Symbol<Flag>(handle, "QUENDA_IsStarted");
    auto isOnLine = Symbol<Flag>(handle, "QUENDA_IsOnLine");
    auto itemsCount = Symbol<Number>(handle, "QUENDA_ItemsCount");
    auto errorCode = Symbol<Number>(handle, "QUENDA_ErrorCode");
    auto errorCount = Symbol<Number>(handle, "QUENDA_ErrorCount");
    auto elapsed = Symbol<Number>(handle, "QUENDA_ElapsedTime");
    auto activePage = Symbol<Number>(handle, "QUENDA_GetActivePage");
    for (int16_t ch = 0; ch < 255; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(isOpened(ch), 0);
        EXPECT_EQ(isStarted(ch), 0);
        EXPECT_EQ(isOnLine(ch), 0);
        EXPECT_EQ(itemsCount(ch), 0);
        EXPECT_EQ(errorCode(ch), 0);
        EXPECT_EQ(errorCount(ch), 0);
        EXPECT_EQ(elapsed(ch), 0);
        EXPECT_EQ(activePage(ch), 0);
    }
    EXPECT_EQ(errorCode(255), -1);
    ASSERT_EQ(dlclose(handle), 0);
    EXPECT_EQ(dlopen(QUENDA_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Library, CanBeLoadedAgainAfterUnloading) {
    for (int round = 0; round < 3; ++round) {
        void* handle = dlopen(QUENDA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto count = Symbol<int32_t (*)(int16_t)>(handle, "QUENDA_ErrorCount");
        EXPECT_EQ(count(254), 0);
        ASSERT_EQ(dlclose(handle), 0);
    }
}

} // namespace library_test

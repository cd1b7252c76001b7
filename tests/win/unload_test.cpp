// Unloading QUENDA.dll. A started channel's worker holds a reference on the DLL until it
// has been joined, so FreeLibrary with channels started returns at once and leaves the DLL
// loaded and polling (the host is expected to stop its channels first); once they are
// stopped the last FreeLibrary really unloads it. Process exit with started channels ends
// promptly: the entry point waits for nothing under the loader lock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "fixtures/elapsed.h"
#include "quenda_module.h"
#include "slave_port.h"

namespace {

using TClock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = TClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (TClock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool DllLoaded() {
    return GetModuleHandleW(L"QUENDA.dll") != nullptr;
}

// Puts channel c of the loaded DLL on the slave, polling two holding registers.
void StartPolling(const TQuendaModule& dll, uint32_t c, int port) {
    ASSERT_EQ(BoolResult(dll.Call("SetParam", {c, 2, PointerSlot("127.0.0.1"),
                                               static_cast<uint32_t>(port), 300, 1, 1})),
              1);
    ASSERT_EQ(IntResult(dll.Call("AddItem", {c, 0, 1, 3, 1, 2})), 0);
    ASSERT_EQ(IntResult(dll.Call("AddItem", {c, 0, 1, 3, 2, 2})), 1);
    ASSERT_EQ(BoolResult(dll.Call("OpenComm", {c})), 1);
    ASSERT_TRUE(WaitUntil([&] { return BoolResult(dll.Call("IsOpened", {c})) == 1; }));
    ASSERT_EQ(BoolResult(dll.Call("StartComm", {c})), 1);
    ASSERT_TRUE(WaitUntil([&] { return BoolResult(dll.Call("IsOnLine", {c})) == 1; }));
}

// Runs this folder's unload_child program in the given mode; its exit code, or -1 when it
// did not end within timeoutMs (it is then killed).
int RunChild(const std::wstring& mode, int timeoutMs, int64_t& elapsedMs) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    dir.erase(dir.find_last_of(L"\\/") + 1);
    std::wstring command = L"\"" + dir + L"quenda_unload_child.exe\" " + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto start = TClock::now();
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &startup, &process))
        return -2;
    int result = -1;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result = static_cast<int>(code);
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    elapsedMs = MsSince(start);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

class TUnload : public testing::Test {
protected:
    void SetUp() override {
        FPort = SlavePort();
        ASSERT_NE(FPort, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
        ASSERT_FALSE(DllLoaded());
    }
    int FPort = 0;
};

} // namespace

TEST_F(TUnload, FreeLibraryWithAStartedChannelReturnsAndTheHostRunsOn) {
    TQuendaModule dll;
    ASSERT_NE(dll.Handle(), nullptr);
    StartPolling(dll, 30, FPort);
    const auto start = TClock::now();
    EXPECT_TRUE(dll.Free());
    EXPECT_LT(MsSince(start), 3000);
    // The worker's reference keeps the DLL loaded and polling; the host runs on.
    EXPECT_TRUE(DllLoaded());
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(DllLoaded());

    // Loaded again, the host finds its channel still started, stops it, and the last
    // FreeLibrary then unloads the DLL.
    TQuendaModule again;
    ASSERT_NE(again.Handle(), nullptr);
    EXPECT_EQ(BoolResult(again.Call("IsStarted", {30})), 1);
    EXPECT_EQ(BoolResult(again.Call("IsOnLine", {30})), 1);
    EXPECT_EQ(IntResult(again.Call("ErrorCount", {30})), 0);
    EXPECT_EQ(BoolResult(again.Call("StopComm", {30})), 1);
    EXPECT_TRUE(again.Free());
    EXPECT_FALSE(DllLoaded());
}

TEST_F(TUnload, StoppedChannelsLetTheLastFreeLibraryUnload) {
    TQuendaModule dll;
    ASSERT_NE(dll.Handle(), nullptr);
    StartPolling(dll, 31, FPort);
    StartPolling(dll, 32, FPort);
    EXPECT_EQ(BoolResult(dll.Call("StopComm", {31})), 1);
    EXPECT_EQ(BoolResult(dll.Call("StopComm", {32})), 1);
    // Channel 32 left open: the unload closes its connection.
    EXPECT_EQ(BoolResult(dll.Call("CloseComm", {31})), 1);
    const auto start = TClock::now();
    EXPECT_TRUE(dll.Free());
    EXPECT_LT(MsSince(start), 3000);
    EXPECT_FALSE(DllLoaded());
}

TEST_F(TUnload, AnAttemptUnderWayEndsAndTheDllUnloads) {
    TQuendaModule dll;
    ASSERT_NE(dll.Handle(), nullptr);
    // A lookup that fails, and a connection abandoned while it is made.
    ASSERT_EQ(BoolResult(dll.Call("SetParam", {33, 2, PointerSlot("bad..host"), 502, 100, 1, 1})),
              1);
    ASSERT_EQ(BoolResult(dll.Call("OpenComm", {33})), 1);
    ASSERT_EQ(BoolResult(dll.Call("SetParam", {34, 2, PointerSlot("127.0.0.1"),
                                               static_cast<uint32_t>(FPort), 100, 1, 1})),
              1);
    ASSERT_EQ(BoolResult(dll.Call("OpenComm", {34})), 1);
    EXPECT_TRUE(dll.Free());
    // The attempts' threads release their references as they end.
    EXPECT_TRUE(WaitUntil([] { return !DllLoaded(); }));
}

TEST_F(TUnload, ProcessExitWithStartedChannelsEndsPromptly) {
    int64_t elapsed = 0;
    EXPECT_EQ(RunChild(L"exit", 15000, elapsed), 0);
    EXPECT_LT(elapsed, 10000);
    EXPECT_EQ(RunChild(L"free-then-exit", 15000, elapsed), 0);
    EXPECT_LT(elapsed, 10000);
}

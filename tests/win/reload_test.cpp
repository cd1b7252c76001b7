// What an unload by FreeLibrary gives back: a worker that ended by itself no longer keeps
// QUENDA.dll loaded, so a load after the last FreeLibrary finds 255 fresh channels; and the
// library's Winsock reference goes with the unload, leaving the host's own as they were.
// Winsock's count is read the only way a host can: a WSACleanup beyond the last start
// fails with WSANOTINITIALISED. Every test pairs its own WSAStartup and WSACleanup.
#include <gtest/gtest.h>

#include "base/winsock_api.h"

#include "fixtures/wait_until.h"
#include "quenda_module.h"
#include "slave_port.h"

namespace {

bool DllLoaded() {
    return GetModuleHandleW(L"QUENDA.dll") != nullptr;
}

// Whether a WSACleanup finds Winsock started, that is whether the count was above zero.
bool HostCleanupSucceeds() {
    if (WSACleanup() == 0) return true;
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    return false;
}

// A loopback port that nothing listens on: one the system gave a socket that is closed.
int UnusedPort() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    closesocket(s);
    WSACleanup();
    return port;
}

// Opens channel c on the loopback port, polling nothing yet; true once it is open.
bool OpenOnPort(const TQuendaModule& dll, uint32_t c, int port) {
    return BoolResult(dll.Call("SetParam", {c, 2, PointerSlot("127.0.0.1"),
                                            static_cast<uint32_t>(port), 300, 1, 1})) == 1 &&
           BoolResult(dll.Call("OpenComm", {c})) == 1 &&
           WaitUntil([&] { return BoolResult(dll.Call("IsOpened", {c})) == 1; });
}

// Starts channel c on a port where nothing listens, so that the refused connection ends
// its worker. The refusal must come after the start (one that comes before leaves a worker
// polling a closed line): tried a bounded number of times.
bool StartOnRefusedPort(const TQuendaModule& dll, uint32_t c) {
    const int port = UnusedPort();
    if (port == 0) return false;
    if (BoolResult(dll.Call("SetParam", {c, 2, PointerSlot("127.0.0.1"),
                                         static_cast<uint32_t>(port), 300, 1, 1})) != 1 ||
        IntResult(dll.Call("AddItem", {c, 0, 1, 3, 1, 2})) != 0)
        return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        dll.Call("OpenComm", {c});
        dll.Call("StartComm", {c});
        if (WaitUntil([&] { return BoolResult(dll.Call("IsStarted", {c})) == 0; }, 1000))
            return IntResult(dll.Call("ErrorCode", {c})) == WSAECONNREFUSED;
        dll.Call("StopComm", {c});
    }
    return false;
}

} // namespace

TEST(Reload, AWorkerThatEndedByItselfLetsTheLastFreeLibraryUnload) {
    ASSERT_FALSE(DllLoaded());
    {
        TQuendaModule dll;
        ASSERT_NE(dll.Handle(), nullptr);
        // The host calls nothing on the channel after its worker ended.
        ASSERT_TRUE(StartOnRefusedPort(dll, 40));
        EXPECT_TRUE(dll.Free());
    }
    // The ended worker's reference goes as soon as its thread is gone.
    ASSERT_TRUE(WaitUntil([] { return !DllLoaded(); })) << "the ended worker keeps the DLL";
    TQuendaModule again;
    ASSERT_NE(again.Handle(), nullptr);
    EXPECT_EQ(IntResult(again.Call("ErrorCode", {40})), 0);
    EXPECT_EQ(IntResult(again.Call("ErrorCount", {40})), 0);
    EXPECT_EQ(IntResult(again.Call("ItemsCount", {40})), 0);
}

TEST(Reload, AStopAfterTheWorkerEndedStillUnloadsWithTheLastFreeLibrary) {
    TQuendaModule dll;
    ASSERT_NE(dll.Handle(), nullptr);
    ASSERT_TRUE(StartOnRefusedPort(dll, 41));
    // The host releases the ended worker itself: nothing is dropped twice.
    EXPECT_EQ(BoolResult(dll.Call("StopComm", {41})), 0);
    EXPECT_EQ(BoolResult(dll.Call("CloseComm", {41})), 1);
    EXPECT_TRUE(dll.Free());
    EXPECT_TRUE(WaitUntil([] { return !DllLoaded(); }));
}

// A close that stops the worker waits for it, so the worker's reference is gone when the
// close returns: the last FreeLibrary right after it unloads at once.
TEST(Reload, ClosingStartedChannelsLetsTheNextFreeLibraryUnloadAtOnce) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    for (int round = 0; round < 5; ++round) {
        TQuendaModule dll;
        ASSERT_NE(dll.Handle(), nullptr);
        for (uint32_t c = 44; c < 47; ++c) {
            ASSERT_EQ(IntResult(dll.Call("AddItem", {c, 0, 1, 3, 1, 2})), 0);
            ASSERT_TRUE(OpenOnPort(dll, c, port));
            ASSERT_EQ(BoolResult(dll.Call("StartComm", {c})), 1);
        }
        for (uint32_t c = 44; c < 47; ++c)
            EXPECT_EQ(BoolResult(dll.Call("CloseComm", {c})), 1);
        EXPECT_TRUE(dll.Free());
        ASSERT_FALSE(DllLoaded()) << "round " << round;
    }
}

// The host's own Winsock start, around a load that did or did not use TCP: after the
// unload exactly the host's start is left.
TEST(Reload, TheUnloadEndsTheLibrarysWinsockAndOnlyThat) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    for (const bool useTcp : {true, false}) {
        SCOPED_TRACE(useTcp ? "a TCP channel opened" : "no socket opened");
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        {
            TQuendaModule dll;
            ASSERT_NE(dll.Handle(), nullptr);
            if (useTcp) {
                ASSERT_TRUE(OpenOnPort(dll, 42, port));
            }
            EXPECT_TRUE(dll.Free()); // the open channel is closed by the unload
        }
        ASSERT_FALSE(DllLoaded());
        // The host's socket still works: its own start is left.
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
        if (s != INVALID_SOCKET) closesocket(s);
        EXPECT_TRUE(HostCleanupSucceeds()) << "the unload took the host's start too";
        EXPECT_FALSE(HostCleanupSucceeds()) << "the library's start was left behind";
    }
}

TEST(Reload, LoadsAndUnloadsThatUseTcpLeaveNoWinsockBehind) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    for (int round = 0; round < 3; ++round) {
        TQuendaModule dll;
        ASSERT_NE(dll.Handle(), nullptr);
        ASSERT_TRUE(OpenOnPort(dll, 43, port));
        EXPECT_EQ(BoolResult(dll.Call("CloseComm", {43})), 1);
        EXPECT_TRUE(dll.Free());
        ASSERT_FALSE(DllLoaded());
    }
    EXPECT_FALSE(HostCleanupSucceeds()) << "a Winsock start is left per load";
}

// QUENDA.dll over Winsock, linked through its import library as a C or C++ host links it,
// against the libmodbus slave on Linux over loopback TCP. The test program has no message
// loop: connections open, and errors are recorded, on the socket's own thread.
#include <gtest/gtest.h>

#include "base/winsock_api.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "quenda.h"
#include "slave_port.h"

namespace {

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A loopback port nothing listens on: bound once by us, then released.
int ClosedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        int size = sizeof address;
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    closesocket(s);
    WSACleanup();
    return port;
}

// A peer of the test's own on loopback (Winsock, in this process): accepts one connection
// and then does what the test asks of it.
class TLoopbackPeer {
public:
    TLoopbackPeer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        FListen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(FListen, 1) == 0 &&
            getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            FPort = ntohs(address.sin_port);
    }
    ~TLoopbackPeer() {
        if (FClient != INVALID_SOCKET) closesocket(FClient);
        closesocket(FListen);
        WSACleanup();
    }
    int Port() const { return FPort; }
    bool Accept() {
        FClient = accept(FListen, nullptr, nullptr);
        return FClient != INVALID_SOCKET;
    }
    // Ends the connection with a reset (linger 0) or in order.
    void Close(bool reset) {
        if (reset) {
            const linger now{1, 0};
            setsockopt(FClient, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now),
                       sizeof now);
        }
        closesocket(FClient);
        FClient = INVALID_SOCKET;
    }

private:
    SOCKET FListen = INVALID_SOCKET;
    SOCKET FClient = INVALID_SOCKET;
    int FPort = 0;
};

class TTcpChannel : public testing::Test {
protected:
    void SetUp() override {
        FPort = SlavePort();
        ASSERT_NE(FPort, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    }
    void TearDown() override {
        for (int16_t c : FUsed) {
            QUENDA_StopComm(c);
            QUENDA_CloseComm(c);
            QUENDA_ClearItems(c);
        }
    }
    // Opens channel c on the slave and waits until the connection is established.
    void Open(int16_t c) {
        FUsed.push_back(c);
        ASSERT_EQ(QUENDA_SetParam(c, 2, "127.0.0.1", FPort, 500, 1, 1), 1);
        ASSERT_EQ(QUENDA_OpenComm(c), 1);
        ASSERT_TRUE(WaitUntil([c] { return QUENDA_IsOpened(c) == 1; }));
    }
    // Opens channel c on the test's own peer, which accepts it, and waits until the
    // connection is established.
    void OpenOn(TLoopbackPeer& peer, int16_t c, int32_t timeoutMs) {
        FUsed.push_back(c);
        ASSERT_NE(peer.Port(), 0);
        ASSERT_EQ(QUENDA_SetParam(c, 2, "127.0.0.1", peer.Port(), timeoutMs, 1, 1), 1);
        ASSERT_EQ(QUENDA_OpenComm(c), 1);
        ASSERT_TRUE(peer.Accept());
        ASSERT_TRUE(WaitUntil([c] { return QUENDA_IsOpened(c) == 1; }));
    }

    int FPort = 0;
    std::vector<int16_t> FUsed;
};

} // namespace

TEST_F(TTcpChannel, DirectRequestsReadAndWriteEveryArea) {
    const int16_t c = 20;
    Open(c);
    uint16_t words[5] = {};
    EXPECT_EQ(QUENDA_ReadInputRegisters(c, 1, 11, 5, words, sizeof words), 0);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(words[k], InputRegisterAt(11 + k)) << k;

    const uint16_t written[3] = {0x1234, 0xFFFF, 7};
    EXPECT_EQ(QUENDA_WriteHoldingRegisters(c, 1, 301, 3, written, sizeof written), 0);
    uint16_t held[3] = {};
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(c, 1, 301, 3, held, sizeof held), 0);
    EXPECT_EQ(std::memcmp(held, written, sizeof held), 0);

    const uint8_t coils[5] = {1, 0, 1, 1, 0};
    EXPECT_EQ(QUENDA_WriteCoilStatus(c, 1, 401, 5, coils, sizeof coils), 0);
    uint8_t coilsBack[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(QUENDA_ReadCoilStatus(c, 1, 401, 5, coilsBack, sizeof coilsBack), 0);
    EXPECT_EQ(std::memcmp(coilsBack, coils, sizeof coils), 0);

    uint8_t inputs[9] = {};
    EXPECT_EQ(QUENDA_ReadInputStatus(c, 1, 1, 9, inputs, sizeof inputs), 0);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(inputs[k], InputOn(1 + k) ? 1 : 0) << k;
    EXPECT_EQ(QUENDA_ErrorCode(c), 0);
}

// One channel polls every typed value: written by the write pass, read back by the read
// pass, and found on the slave by a direct request of another channel.
TEST_F(TTcpChannel, PollingRoundWithEveryTypedValue) {
    const int16_t c = 21, reader = 22;
    FUsed.push_back(c);
    ASSERT_EQ(QUENDA_SetParam(c, 2, "127.0.0.1", FPort, 500, 1, 1), 1);
    // coil 501; holding registers 511 (decimal), 512 (integer), 513-514 (float),
    // 515-518 (double); input register 20 and discrete input 3, read only.
    ASSERT_EQ(QUENDA_AddItem(c, 0, 1, 1, 501, 2), 0);
    for (int16_t a = 511; a <= 518; ++a)
        ASSERT_EQ(QUENDA_AddItem(c, 0, 1, 3, a, 2), a - 510);
    ASSERT_EQ(QUENDA_AddItem(c, 0, 1, 4, 20, 2), 9);
    ASSERT_EQ(QUENDA_AddItem(c, 0, 1, 2, 3, 2), 10);
    ASSERT_EQ(QUENDA_OpenComm(c), 1);
    ASSERT_TRUE(WaitUntil([c] { return QUENDA_IsOpened(c) == 1; }));
    ASSERT_EQ(QUENDA_SetBooleanValue(c, 0, 1), 1);
    ASSERT_EQ(QUENDA_SetDecimalValue(c, 1, 65000), 1);
    ASSERT_EQ(QUENDA_SetIntegerValue(c, 2, -1234), 1);
    ASSERT_EQ(QUENDA_SetFloatValue(c, 3, 1.5e7f), 1);
    ASSERT_EQ(QUENDA_SetDoubleValue(c, 5, -2.718281828459045), 1);
    ASSERT_EQ(QUENDA_StartComm(c), 1);

    uint8_t coil = 0, input = 0;
    uint16_t decimal = 0, inputRegister = 0;
    int16_t integer = 0;
    float f = 0;
    double d = 0;
    const bool all = WaitUntil([&] {
        QUENDA_GetBooleanValue(c, 0, &coil);
        QUENDA_GetDecimalValue(c, 1, &decimal);
        QUENDA_GetIntegerValue(c, 2, &integer);
        QUENDA_GetFloatValue(c, 3, &f);
        QUENDA_GetDoubleValue(c, 5, &d);
        QUENDA_GetDecimalValue(c, 9, &inputRegister);
        QUENDA_GetBooleanValue(c, 10, &input);
        return coil == 1 && decimal == 65000 && integer == -1234 && f == 1.5e7f &&
               d == -2.718281828459045 && inputRegister == InputRegisterAt(20) && input == 1;
    });
    EXPECT_TRUE(all) << int(coil) << " " << decimal << " " << integer << " " << f << " " << d << " "
                     << inputRegister << " " << int(input);
    EXPECT_EQ(QUENDA_IsOnLine(c), 1);
    EXPECT_EQ(QUENDA_ErrorCode(c), 0);
    EXPECT_EQ(QUENDA_ErrorCount(c), 0);
    EXPECT_GE(QUENDA_ElapsedTime(c), 0);
    EXPECT_EQ(QUENDA_StopComm(c), 1);

    Open(reader);
    uint16_t words[8] = {};
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(reader, 1, 511, 8, words, sizeof words), 0);
    EXPECT_EQ(words[0], 65000);
    EXPECT_EQ(static_cast<int16_t>(words[1]), -1234);
    float wf;
    double wd;
    const uint32_t fw = words[2] | static_cast<uint32_t>(words[3]) << 16;
    std::memcpy(&wf, &fw, sizeof wf);
    uint64_t dw = 0;
    for (int k = 0; k < 4; ++k)
        dw |= static_cast<uint64_t>(words[4 + k]) << (16 * k);
    std::memcpy(&wd, &dw, sizeof wd);
    EXPECT_EQ(wf, 1.5e7f);
    EXPECT_EQ(wd, -2.718281828459045);
    uint8_t coilBack = 0;
    EXPECT_EQ(QUENDA_ReadCoilStatus(reader, 1, 501, 1, &coilBack, 1), 0);
    EXPECT_EQ(coilBack, 1);
}

TEST_F(TTcpChannel, RefusedConnectionRecordsWinsocksNumber) {
    const int16_t c = 23;
    FUsed.push_back(c);
    const int port = ClosedPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(QUENDA_SetParam(c, 2, "127.0.0.1", port, 200, 1, 1), 1);
    ASSERT_EQ(QUENDA_OpenComm(c), 1);
    EXPECT_TRUE(WaitUntil([c] { return QUENDA_ErrorCode(c) != 0; }));
    EXPECT_EQ(QUENDA_ErrorCode(c), 10061); // WSAECONNREFUSED
    EXPECT_EQ(QUENDA_ErrorCount(c), 1);
    EXPECT_EQ(QUENDA_IsOpened(c), 0);
}

TEST_F(TTcpChannel, NameThatDoesNotResolveRecordsWinsocksNumber) {
    const int16_t c = 24;
    FUsed.push_back(c);
    // Refused by the resolver itself, before any query leaves the machine.
    ASSERT_EQ(QUENDA_SetParam(c, 2, "bad..host", 502, 200, 1, 1), 1);
    ASSERT_EQ(QUENDA_OpenComm(c), 1);
    EXPECT_TRUE(WaitUntil([c] { return QUENDA_ErrorCode(c) != 0; }));
    EXPECT_EQ(QUENDA_ErrorCode(c), 11001); // WSAHOST_NOT_FOUND
    EXPECT_EQ(QUENDA_ErrorCount(c), 1);
    EXPECT_EQ(QUENDA_IsOpened(c), 0);
}

TEST_F(TTcpChannel, ClosingWhileConnectingKeepsTheChannelClosed) {
    const int16_t c = 25;
    Open(c);
    ASSERT_EQ(QUENDA_CloseComm(c), 1);
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(QUENDA_OpenComm(c), 1);
        ASSERT_EQ(QUENDA_CloseComm(c), 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(QUENDA_IsOpened(c), 0);
    EXPECT_EQ(QUENDA_ErrorCount(c), 0);
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(TTcpChannel, ResetByThePeerRecordsWinsocksNumber) {
    // Windows reports a reset to recv (and to FD_CLOSE) as WSAECONNRESET; Wine 8 returns 0
    // there, as for an orderly close, and reports the reset to send only. The library's
    // exchange takes what is waiting before it sends, so under Wine a reset reads as the
    // peer's orderly close.
    if (UnderWine()) GTEST_SKIP() << "Wine reports a peer's reset to recv as an orderly close";
    const int16_t c = 26;
    TLoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(OpenOn(peer, c, 300));
    peer.Close(true);
    uint16_t words[1];
    EXPECT_NE(QUENDA_ReadHoldingRegisters(c, 1, 1, 1, words, sizeof words), 0);
    EXPECT_EQ(QUENDA_ErrorCode(c), 10054); // WSAECONNRESET
    EXPECT_EQ(QUENDA_ErrorCount(c), 1);
    EXPECT_EQ(QUENDA_IsOpened(c), 0);
}

TEST_F(TTcpChannel, OrderlyCloseByThePeerIsNoError) {
    const int16_t c = 27;
    TLoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(OpenOn(peer, c, 300));
    peer.Close(false);
    EXPECT_TRUE(WaitUntil([c] { return QUENDA_IsOpened(c) == 0; }));
    EXPECT_EQ(QUENDA_ErrorCode(c), 0);
    EXPECT_EQ(QUENDA_ErrorCount(c), 0);
}

// A direct request waiting for a silent slave ends when another thread closes the channel,
// long before its time-out.
TEST_F(TTcpChannel, CloseOnAnotherThreadEndsAWaitingRequest) {
    const int16_t c = 28;
    TLoopbackPeer peer;
    ASSERT_NO_FATAL_FAILURE(OpenOn(peer, c, 20000));
    std::thread closer([c] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QUENDA_CloseComm(c);
    });
    const auto start = std::chrono::steady_clock::now();
    uint16_t words[1];
    EXPECT_NE(QUENDA_ReadHoldingRegisters(c, 1, 1, 1, words, sizeof words), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    closer.join();
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(QUENDA_IsOpened(c), 0);
}

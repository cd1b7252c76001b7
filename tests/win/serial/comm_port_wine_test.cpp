// The port's Windows device half under Wine, over a pseudo-terminal linked as a COM port
// (pty_com_peer.py): the far end echoes what it gets and answers "?LINE" with the line
// settings it finds on the terminal.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "serial/comm_port.h"

namespace {
const std::string Request("\x01\x03\x00\x00\x00\x01\x84\x0A", 8);

uint32_t LinkedCom() {
    char value[16] = {};
    if (GetEnvironmentVariableA("QUENDA_TEST_COM", value, sizeof value) == 0) return 0;
    return static_cast<uint32_t>(std::atoi(value));
}

bool UnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Wine's event waits on a pseudo-terminal work only with the test's terminal shim
// (pty_modem_shim.c), which pty_com_peer.py announces.
bool EventWaitsWork() {
    char value[4] = {};
    return !UnderWine() ||
           GetEnvironmentVariableA("QUENDA_TEST_PTY_SHIM", value, sizeof value) != 0;
}

class WineSerialPort : public ::testing::Test {
protected:
    static constexpr uint32_t QueueSize = 64;
    static constexpr uint32_t TimeoutMs = 100;

    void SetUp() override {
        FCom = LinkedCom();
        if (FCom == 0) GTEST_SKIP() << "run through pty_com_peer.py, which links the COM port";
        ASSERT_TRUE(FPort.SetBuffers(EvRxChar | EvTxEmpty, TimeoutMs, QueueSize, QueueSize));
        ASSERT_TRUE(FPort.Configure(FCom, 19200, 0, 8, 0, 0, 0));
    }

    // Reads until count bytes have come or two seconds have passed. Reads only when the
    // line status shows bytes waiting: Wine leaves a read of an empty queue pending.
    std::string ReadPort(size_t count) {
        std::string all;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (Waiting() == 0) continue;
            ByteString chunk;
            if (!FPort.Read(chunk, 0)) ADD_FAILURE() << FPort.ErrorText();
            all += chunk;
        }
        return all;
    }

    // Bytes in the input queue after a short wait for one (an ended wait fills the status).
    uint32_t Waiting() {
        uint32_t events = 0;
        TCommStatus status;
        if (!FPort.WaitEvents(events, 20, status)) Sleep(5);
        return status.InQueue;
    }

    uint32_t FCom = 0;
    TCommPort FPort;
};
} // namespace

TEST(WineSerialOpen, MissingPortOrNonCharacterDeviceIsRecordedAndLeavesThePortClosed) {
    char folder[MAX_PATH], file[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameA(folder, "qsp", 0, file), 0u);
    struct Case {
        uint32_t com;
        std::string path;
        const char* text;
        uint32_t code; // 0 = not checked
    } cases[] = {{200, "", "INVALID_HANDLE_VALUE", ERROR_FILE_NOT_FOUND},
                 {1, "\\\\.\\COM200", "INVALID_HANDLE_VALUE", ERROR_FILE_NOT_FOUND},
                 {1, file, "NOT IS FILE_TYPE_CHAR", 0}};
    for (const Case& c : cases) {
        TCommPort port;
        ASSERT_TRUE(port.Configure(c.com, 9600, 0, 8, 0, 0, 0));
        ASSERT_TRUE(port.SetDevicePath(c.path));
        EXPECT_FALSE(port.Open()) << c.com << c.path;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.ErrorText(), c.text) << c.path;
        if (c.code != 0) {
            EXPECT_EQ(port.LastError(), c.code) << c.path;
        }
    }
    DeleteFileA(file);
}

TEST_F(WineSerialPort, OpenSetsTheLineSettingsOnTheDevice) {
    // A pseudo-terminal keeps the speed and the stop bits it is given, but always carries
    // eight bits without parity: the data bits and parity are checked on Windows only.
    struct Case {
        uint32_t baud;
        uint8_t parity, dataBits, stopBits;
        const char* seen;
    } cases[] = {{19200, 0, 8, 0, "19200 8N1\n"},
                 {9600, 1, 7, 2, "9600 8N2\n"},
                 {115200, 2, 8, 0, "115200 8N1\n"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(FPort.Configure(FCom, c.baud, c.parity, c.dataBits, c.stopBits, 0, 0));
        ASSERT_TRUE(FPort.Open()) << c.seen << FPort.ErrorText() << " " << FPort.LastError();
        EXPECT_TRUE(FPort.WriteBufferSize("?LINE"));
        EXPECT_EQ(ReadPort(std::string(c.seen).size()), c.seen);
        EXPECT_TRUE(FPort.Close());
    }
}

TEST_F(WineSerialPort, WritesAFrameAndReadsTheDataWaiting) {
    ASSERT_TRUE(FPort.Open()) << FPort.ErrorText() << " " << FPort.LastError();
    EXPECT_EQ(FPort.ErrorText(), "");
    EXPECT_TRUE(FPort.WriteBufferSize(Request));
    Sleep(100); // the echo is waiting in the input queue now
    ByteString data;
    EXPECT_TRUE(FPort.Read(data, 3)) << FPort.ErrorText();
    EXPECT_EQ(data, Request.substr(0, 3)) << "at most the maximum asked for";
    EXPECT_EQ(ReadPort(Request.size() - 3), Request.substr(3));
    EXPECT_TRUE(FPort.Close());
    EXPECT_FALSE(FPort.IsOpen());
}

// RS-485 on Windows is the written RTS toggle around each write (Wine shows no RTS line on
// a pseudo-terminal): the frame goes out whole and its echo comes back.
TEST_F(WineSerialPort, WithRs485AFrameStillGoesOutWhole) {
    FPort.SetRs485(true);
    ASSERT_TRUE(FPort.Open()) << FPort.ErrorText() << " " << FPort.LastError();
    EXPECT_TRUE(FPort.WriteBufferSize(Request)) << FPort.ErrorText();
    EXPECT_EQ(ReadPort(Request.size()), Request);
    EXPECT_TRUE(FPort.Close());
}

TEST_F(WineSerialPort, FrameOfTheQueueSizeIsWrittenOneByteMoreIsRefused) {
    ASSERT_TRUE(FPort.Open());
    const std::string full(QueueSize, '\x5A');
    EXPECT_FALSE(FPort.WriteBufferSize(full + "\x01"));
    EXPECT_EQ(FPort.LastError(), 1u);
    EXPECT_EQ(FPort.ErrorText(), "Error in WriteBufferSize");
    EXPECT_TRUE(FPort.WriteBufferSize(full)) << FPort.ErrorText();
    EXPECT_EQ(FPort.ErrorText(), "");
    EXPECT_EQ(ReadPort(full.size()), full);
    EXPECT_EQ(Waiting(), 0u) << "only the accepted frame reached the line";
    EXPECT_TRUE(FPort.WriteBufferSize(""));
}

TEST_F(WineSerialPort, OpenPortRefusesASecondOpenAndReopensAfterClose) {
    ASSERT_TRUE(FPort.Open());
    EXPECT_FALSE(FPort.Open());
    EXPECT_EQ(FPort.LastError(), 0u);
    EXPECT_EQ(FPort.ErrorText(), "");
    if (!UnderWine()) { // Wine does not keep a COM port to its first opener
        TCommPort other;
        ASSERT_TRUE(other.Configure(FCom, 9600, 0, 8, 0, 0, 0));
        EXPECT_FALSE(other.Open()) << "the device is opened without sharing";
        EXPECT_EQ(other.ErrorText(), "INVALID_HANDLE_VALUE");
        EXPECT_EQ(other.LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    }
    EXPECT_TRUE(FPort.Close());
    EXPECT_FALSE(FPort.Close());
    EXPECT_TRUE(FPort.Open()) << FPort.ErrorText() << " " << FPort.LastError();
    EXPECT_TRUE(FPort.WriteBufferSize(Request));
    EXPECT_EQ(ReadPort(Request.size()), Request);
}

TEST_F(WineSerialPort, ClosedPortRefusesEveryTransferAndKeepsTheRecord) {
    TCommPort port;
    ASSERT_TRUE(port.Configure(200, 9600, 0, 8, 0, 0, 0));
    ASSERT_FALSE(port.Open());
    ByteString data("x");
    EXPECT_FALSE(port.WriteBufferSize(Request));
    EXPECT_FALSE(port.Read(data, 0));
    EXPECT_EQ(data, "");
    ASSERT_FALSE(port.Open());
    uint32_t events = 99;
    TCommStatus status;
    status.InQueue = 7;
    EXPECT_FALSE(port.WaitEvents(events, 10, status));
    EXPECT_EQ(events, 0u);
    EXPECT_EQ(status.InQueue, 0u);
    EXPECT_EQ(port.ErrorText(), "INVALID_HANDLE_VALUE") << "WaitEvents clears no record";
}

TEST_F(WineSerialPort, ReadWithNothingWaitingReturnsAtOnceWithNoBytes) {
    ASSERT_TRUE(FPort.Open());
    ByteString data("x");
    auto start = std::chrono::steady_clock::now();
    bool read = FPort.Read(data, 0);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(data, "");
    if (UnderWine()) {
        // Wine leaves this read pending whatever the time-outs: both attempts wait out
        // FTimeout and are cancelled, and the port works on afterwards.
        EXPECT_FALSE(read);
        EXPECT_EQ(FPort.ErrorText(), "Wait Timeout in Read()");
        EXPECT_GE(took, std::chrono::milliseconds(2 * TimeoutMs - 20));
        EXPECT_LT(took, std::chrono::seconds(2));
        ASSERT_TRUE(FPort.WriteBufferSize(Request));
        EXPECT_EQ(ReadPort(Request.size()), Request);
        return;
    }
    EXPECT_TRUE(read) << FPort.ErrorText() << " " << FPort.LastError();
    EXPECT_LT(took, std::chrono::milliseconds(TimeoutMs)) << "the read must not wait";
}

TEST_F(WineSerialPort, WaitEndsOnDataOnTimeOutAndOnClose) {
    if (!EventWaitsWork()) GTEST_SKIP() << "Wine ends every pending event wait on a pty at once";
    ASSERT_TRUE(FPort.SetBuffers(EvRxChar, TimeoutMs, QueueSize, QueueSize));
    ASSERT_TRUE(FPort.Open());
    uint32_t events = 0;
    TCommStatus status;
    EXPECT_FALSE(FPort.WaitEvents(events, 30, status));
    EXPECT_EQ(FPort.ErrorText(), "Wait Timeout in WaitEvents()") << FPort.LastError();

    ASSERT_TRUE(FPort.WriteBufferSize(Request));
    EXPECT_TRUE(FPort.WaitEvents(events, 1000, status)) << FPort.ErrorText();
    EXPECT_EQ(events, EvRxChar);
    EXPECT_GT(status.InQueue, 0u);
    EXPECT_EQ(ReadPort(Request.size()), Request);

    std::thread closer([this] {
        Sleep(50);
        FPort.Close();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FPort.WaitEvents(events, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    closer.join();
    EXPECT_EQ(FPort.ErrorText(), "Close Comm WaitEvents()");
    EXPECT_FALSE(FPort.IsOpen());
}

TEST_F(WineSerialPort, MaskOfZeroLeavesNothingToWaitFor) {
    if (UnderWine()) GTEST_SKIP() << "Wine takes a wait with an empty mask and keeps it pending";
    ASSERT_TRUE(FPort.SetBuffers(0, TimeoutMs, QueueSize, QueueSize));
    ASSERT_TRUE(FPort.Open());
    uint32_t events = 0;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FPort.WaitEvents(events, 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(FPort.ErrorText(), "") << "a wait refused at once records nothing";
}

// The port's device half over a pseudo-terminal pair: open, transfers, waits, failures.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "serial/comm_speed_posix.h"
#include "serial_port_fixture.h"

namespace comm_port_io_test {

namespace {
// Both frames hold zero bytes, so the length is passed explicitly; built from the bare literal,
// the string would end at the first zero, after two bytes here. The last two bytes are the Modbus
// RTU checksum, low byte first.
const std::string Request("\x01\x03\x00\x00\x00\x01\x84\x0A", 8);
const std::string Answer("\x01\x03\x02\x00\x0A\x38\x43", 7);
} // namespace

// The same port object is configured, opened and closed twice, once with the RTS-toggle flag off
// and once with it on, so this also shows that Close leaves the port ready for another Configure
// and Open.
TEST_F(SerialPort, WritesAFrameAndReadsTheAnswerByteForByte) {
    for (uint8_t rtsToggle : {0, 1}) {
        ASSERT_TRUE(FPort.Configure(1, 19200, 0, 8, 0, 0, rtsToggle));
        ASSERT_TRUE(FPort.Open()) << FPort.ErrorText();
        EXPECT_EQ(FPort.ErrorText(), "");
        EXPECT_TRUE(FPort.WriteBufferSize(Request));
        EXPECT_EQ(FPty.Read(Request.size(), 1000), Request);
        FPty.Write(Answer);
        EXPECT_EQ(ReadPort(Answer.size()), Answer);
        EXPECT_TRUE(FPort.Close());
        EXPECT_FALSE(FPort.IsOpen());
    }
}

// Relies on an event mask with both the receive and the transmit bit. A drained queue is reported
// once per write: the first wait consumes the event, so the second has nothing left and ends in
// its time-out, which clears the event word and leaves an error text.
TEST_F(SerialPort, WaitReportsReceivedDataAndTheDrainedQueueOnce) {
    ASSERT_TRUE(FPort.Open());
    uint32_t events = 0;
    TCommStatus status;
    ASSERT_TRUE(FPort.WriteBufferSize(Request));
    EXPECT_TRUE(FPort.WaitEvents(events, 1000, status));
    EXPECT_EQ(events, EvTxEmpty);
    EXPECT_FALSE(FPort.WaitEvents(events, 20, status)) << "reported twice";
    EXPECT_EQ(FPort.ErrorText(), "Wait Timeout in WaitEvents()");
    EXPECT_EQ(events, 0u);

    FPty.Write(Answer);
    ASSERT_TRUE(FPort.WaitEvents(events, 1000, status));
    EXPECT_EQ(events, EvRxChar);
    EXPECT_GT(status.InQueue, 0u);
}

// The mask has to be set before Open, since an open port refuses SetBuffers. The write still
// drains, but with the transmit bit masked out the wait can only time out.
TEST_F(SerialPort, MaskWithoutTransmitBitNeverReportsIt) {
    ASSERT_TRUE(FPort.SetBuffers(EvRxChar, TimeoutMs, QueueSize, QueueSize));
    ASSERT_TRUE(FPort.Open());
    ASSERT_TRUE(FPort.WriteBufferSize(Request));
    uint32_t events = 0;
    TCommStatus status;
    EXPECT_FALSE(FPort.WaitEvents(events, 20, status));
    EXPECT_EQ(events, 0u);
}

// The text is the same as for a device that does not exist; only the code tells them apart,
// EWOULDBLOCK here against ENOENT there.
TEST_F(SerialPort, SecondOpenOfTheSameDeviceIsRefused) {
    ASSERT_TRUE(FPort.Open());
    TCommPort other;
    ASSERT_TRUE(other.SetDevicePath(FPty.SlavePath()));
    EXPECT_FALSE(other.Open());
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.ErrorText(), "INVALID_HANDLE_VALUE");
    EXPECT_EQ(other.LastError(), static_cast<uint32_t>(EWOULDBLOCK));
    ASSERT_TRUE(FPort.Close());
    EXPECT_TRUE(other.Open()) << "the lock must go with the close";
}

// The refusal must leave the working port as it was: still open, with no error recorded that a
// caller could take for a failed transfer.
TEST_F(SerialPort, OpenOnAnOpenPortFailsAndRecordsNothing) {
    ASSERT_TRUE(FPort.Open());
    EXPECT_FALSE(FPort.Open());
    EXPECT_EQ(FPort.LastError(), 0u);
    EXPECT_EQ(FPort.ErrorText(), "");
    EXPECT_TRUE(FPort.IsOpen());
}

// Each case gets one step further than the last: the path cannot be opened, then it opens but is
// no terminal, then it is a terminal but the settings are refused. The text names the step and the
// code is the errno value behind it.
TEST_F(SerialPort, FailedOpenRecordsTheStepAndLeavesThePortClosed) {
    char file[] = "/tmp/quenda-serial-XXXXXX";
    // An ordinary file opens without trouble, so only the terminal check can reject it. Just the
    // path is needed, hence the descriptor is closed straight away.
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    close(fd);
    struct Case {
        std::string path;
        uint8_t dataBits;
        const char* text;
        int code;
    } cases[] = {{"/dev/quenda-no-such-device", 8, "INVALID_HANDLE_VALUE", ENOENT},
                 {file, 8, "NOT IS FILE_TYPE_CHAR", ENOTTY},
                 {FPty.SlavePath(), 4, "SetCommState()", EINVAL}};
    for (const Case& c : cases) {
        TCommPort port;
        ASSERT_TRUE(port.SetDevicePath(c.path));
        // Configure accepts 4 data bits, so the third case fails only when Open applies the
        // settings to the device.
        ASSERT_TRUE(port.Configure(1, 9600, 0, c.dataBits, 0, 0, 0));
        EXPECT_FALSE(port.Open()) << c.path;
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.ErrorText(), c.text) << c.path;
        EXPECT_EQ(port.LastError(), static_cast<uint32_t>(c.code)) << c.path;
        EXPECT_EQ(port.DataBits(), c.dataBits) << "settings survive a failed open";
    }
    unlink(file);
    // The third case had this same pseudo-terminal open when it failed. A descriptor or lock left
    // behind would make this open fail as a second one does.
    ASSERT_TRUE(FPort.Open()) << "a failed open must not hold the device";
}

// No device path is set, so the name comes from the port number: 256 gives /dev/ttyS255. 256 is
// also the highest number Configure accepts. The test needs that device to be absent, as ENOENT is
// the expected result.
TEST_F(SerialPort, DefaultDeviceIsTtySOfThePortNumberMinusOne) {
    if (access("/dev/ttyS255", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/ttyS255";
    TCommPort port;
    ASSERT_TRUE(port.Configure(256, 9600, 0, 8, 0, 0, 0));
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.ErrorText(), "INVALID_HANDLE_VALUE");
    EXPECT_EQ(port.LastError(), static_cast<uint32_t>(ENOENT));
}

// The limit is inclusive, and a longer frame is refused whole: not even its first QueueSize bytes
// are sent.
TEST_F(SerialPort, FrameOfExactlyTheQueueSizeIsWrittenOneMoreByteIsNot) {
    ASSERT_TRUE(FPort.Open());
    std::string full(QueueSize, '\x5A');
    EXPECT_TRUE(FPort.WriteBufferSize(full));
    EXPECT_EQ(FPty.Read(full.size(), 1000), full);
    EXPECT_FALSE(FPort.WriteBufferSize(full + "\x01"));
    EXPECT_EQ(FPort.LastError(), 1u);
    EXPECT_EQ(FPort.ErrorText(), "Error in WriteBufferSize");
    EXPECT_EQ(FPty.Read(1, 50), "") << "nothing may reach the line";
}

TEST_F(SerialPort, EmptyWriteAndReadWithNothingWaitingSucceed) {
    ASSERT_TRUE(FPort.Open());
    EXPECT_TRUE(FPort.WriteBufferSize(""));
    // Read replaces the buffer's contents, so the old text must be gone even though no byte was
    // waiting.
    ByteString data("stale");
    EXPECT_TRUE(FPort.Read(data, 0));
    EXPECT_EQ(data, "");
    EXPECT_EQ(FPort.ErrorText(), "");
}

// InQueue counts what waits in the device and may exceed QueueSize. After the first read takes 10
// of the 100 bytes, 90 remain; the second asks for 1000 and gets QueueSize, so the test holds only
// while QueueSize is at most 90.
TEST_F(SerialPort, ReadTakesAtMostTheMaximumAndTheQueueSize) {
    ASSERT_TRUE(FPort.Open());
    FPty.Write(std::string(100, 'r'));
    uint32_t events = 0;
    TCommStatus status;
    for (int i = 0; i < 100 && status.InQueue < 100; ++i) { // until all 100 have arrived
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The result is ignored because a wait may end on the first few bytes; the count in status
        // decides when the loop stops.
        FPort.WaitEvents(events, 100, status);
    }
    ASSERT_EQ(status.InQueue, 100u);
    ByteString data;
    ASSERT_TRUE(FPort.Read(data, 10));
    EXPECT_EQ(data.size(), 10u);
    ASSERT_TRUE(FPort.Read(data, 1000));
    EXPECT_EQ(data.size(), QueueSize);
}

// Configure takes 4 data bits but Open does not, which gives a closed port with a known error
// record.
TEST_F(SerialPort, OperationsOnAClosedPortFailAtOnce) {
    ASSERT_TRUE(FPort.Configure(1, 9600, 0, 4, 0, 0, 0));
    ASSERT_FALSE(FPort.Open()); // leaves a record that WaitEvents must keep
    uint32_t events = 99;
    // The outputs start out nonzero, so the zeros checked below prove that the wait cleared them
    // and did not merely leave them alone.
    TCommStatus status{1, 2, 3};
    EXPECT_FALSE(FPort.WaitEvents(events, 5000, status));
    EXPECT_EQ(events, 0u);
    EXPECT_EQ(status.Flags + status.InQueue + status.OutQueue, 0u);
    EXPECT_EQ(FPort.ErrorText(), "SetCommState()");
    ByteString data("x");
    EXPECT_FALSE(FPort.Read(data, 0));
    EXPECT_EQ(data, "");
    EXPECT_FALSE(FPort.WriteBufferSize(Request));
    EXPECT_FALSE(FPort.Close());
    EXPECT_EQ(FPty.Read(1, 20), "");
}

// An answer is already waiting, yet with no event selected the wait reports nothing. It returns
// false with an empty error text, which sets it apart from a time-out. The bound is half the 5000
// ms time-out, leaving room for a slow machine.
TEST_F(SerialPort, EmptyEventMaskHasNothingToWaitFor) {
    ASSERT_TRUE(FPort.SetBuffers(0, TimeoutMs, QueueSize, QueueSize));
    ASSERT_TRUE(FPort.Open());
    FPty.Write(Answer);
    uint32_t events = 0;
    TCommStatus status;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FPort.WaitEvents(events, 5000, status));
    EXPECT_LT(MsSince(start), 2500.0) << "must not wait for its time-out";
    EXPECT_EQ(events, 0u);
    EXPECT_EQ(FPort.ErrorText(), "");
}

// The hang-up is an error, not a time-out, and it persists: the second wait must fail in the same
// way. The port itself stays open until Close, which still succeeds.
TEST_F(SerialPort, FarEndClosingEndsAWaitAsAnError) {
    ASSERT_TRUE(FPort.Open());
    FPty.CloseMaster();
    for (int i = 0; i < 2; ++i) { // and again: a caller that waits on must not get "no event"
        uint32_t events = 0;
        TCommStatus status;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(FPort.WaitEvents(events, 5000, status));
        EXPECT_LT(MsSince(start), 2500.0);
        EXPECT_EQ(FPort.ErrorText(), "Wait Failed in WaitEvents()");
        EXPECT_EQ(FPort.LastError(), static_cast<uint32_t>(EIO));
    }
    EXPECT_FALSE(FPort.WriteBufferSize(Request));
    EXPECT_TRUE(FPort.Close());
}

TEST_F(SerialPort, WriteGivesUpWithinTheTimeOutWhenTheLineTakesNoMore) {
    // 32768 is the largest size SetBuffers accepts, so each block passes the length check and a
    // refusal can only come from the line. The 64 rounds offer 2 MiB, far more than a
    // pseudo-terminal buffers.
    ASSERT_TRUE(FPort.SetBuffers(EvRxChar, TimeoutMs, 32768, 32768));
    ASSERT_TRUE(FPort.Open());
    std::string block(32768, 'w');
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i)
        refused = !FPort.WriteBufferSize(block);
    ASSERT_TRUE(refused) << "the far end never reads: the queue must fill";
    EXPECT_EQ(FPort.ErrorText(), "Wait Timeout in Write()");
    EXPECT_EQ(FPort.LastError(), static_cast<uint32_t>(ETIMEDOUT));
    // A write that times out does not close the port; that is left to the caller.
    EXPECT_TRUE(FPort.IsOpen());
}

// The flow-control table as termios sees it; a pty keeps all but the size and parity bits.
TEST_F(SerialPort, LineSettingsReachTheDevice) {
    // Flow 1 maps to CRTSCTS and flow 2 to IXON with IXOFF. Parity 1 and 3 set PARODD, 3 and 4 set
    // CMSPAR, and any parity but 0 sets INPCK. So 250000 baud with parity 3, stop bits 2 and flow
    // 1 expects CSTOPB, CRTSCTS, PARODD and CMSPAR, plus INPCK.
    struct Case {
        uint32_t baud;
        uint8_t parity, stopBits;
        int32_t flow;
        tcflag_t cflags, iflags;
    } cases[] = {{9600, 0, 0, 0, 0, 0},
                 {110, 1, 1, 0, CSTOPB | PARODD, INPCK}, // 1.5 stop bits taken as 2
                 {250000, 3, 2, 1, CSTOPB | CRTSCTS | PARODD | CMSPAR, INPCK},
                 {921600, 4, 0, 2, CMSPAR, INPCK | IXON | IXOFF},
                 {31250, 2, 0, 0, 0, INPCK}};
    // Terminal settings belong to the device, not to a descriptor, so this second descriptor sees
    // what the port sets. O_NOCTTY keeps the device from becoming the test's controlling terminal.
    int probe = open(FPty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    const tcflag_t cmask = CSTOPB | CRTSCTS | PARODD | CMSPAR, imask = INPCK | IXON | IXOFF;
    for (const Case& c : cases) {
        ASSERT_TRUE(FPort.Configure(1, c.baud, c.parity, 8, c.stopBits, c.flow, 0));
        ASSERT_TRUE(FPort.Open()) << c.baud << " " << FPort.ErrorText();
        struct termios t {};
        ASSERT_EQ(tcgetattr(probe, &t), 0);
        EXPECT_EQ(LineSpeed(probe), c.baud);
        EXPECT_EQ(t.c_cflag & cmask, c.cflags) << c.baud;
        EXPECT_EQ(t.c_iflag & imask, c.iflags) << c.baud;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
        // The XON and XOFF characters are expected in every row, also where software flow control
        // is off.
        EXPECT_EQ(t.c_cc[VSTART], 0x11);
        EXPECT_EQ(t.c_cc[VSTOP], 0x13);
        EXPECT_TRUE(FPort.Close());
    }
    close(probe);
}

// Flow 2 lets the far end stop output with XOFF (0x13) and resume it with XON (0x11). While output
// is held, a write waits for its time-out and fails, and nothing reaches the far end.
TEST_F(SerialPort, XoffHoldsOutputUntilXon) {
    ASSERT_TRUE(FPort.Configure(1, 9600, 0, 8, 0, 2, 0));
    ASSERT_TRUE(FPort.Open());
    // The tty takes in bytes in order: once the marker after XOFF is there, XOFF took effect,
    // and it was taken by the line, not handed to the reader.
    FPty.Write("\x13"
               "a");
    EXPECT_EQ(ReadPort(1), "a");
    EXPECT_FALSE(FPort.WriteBufferSize(Request));
    EXPECT_EQ(FPort.ErrorText(), "Wait Timeout in Write()");
    EXPECT_EQ(FPty.Read(1, 50), "");
    // The literal is split because a hex escape takes in every hex digit that follows: joined, the
    // b would become part of the number.
    FPty.Write("\x11"
               "b");
    EXPECT_EQ(ReadPort(1), "b");
    EXPECT_TRUE(FPort.WriteBufferSize(Request)) << FPort.ErrorText();
    EXPECT_EQ(FPty.Read(Request.size(), 1000), Request);
}

} // namespace comm_port_io_test

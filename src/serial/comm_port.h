#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/byte_string.h"

// Event bits of WaitEvents.
constexpr uint32_t EvRxChar = 1;  // a character was received
constexpr uint32_t EvTxEmpty = 4; // the output queue ran empty

// Line status filled by WaitEvents (the caller ignores it).
struct TCommStatus {
    uint32_t Flags = 0;
    uint32_t InQueue = 0;  // bytes waiting in the input queue
    uint32_t OutQueue = 0; // bytes waiting in the output queue
};

struct TCommPortDevice; // the platform's records, see comm_device_types.h
struct TCommStep;       // comm_step.h

// The serial line of one channel. Settings change only while the port is closed and take
// effect at the next Open. Open, Close, Read and WriteBufferSize hold FPortLock;
// WaitEvents takes no lock so that Close from another thread can end it at once.
class TCommPort {
public:
    TCommPort();
    ~TCommPort();
    TCommPort(const TCommPort&) = delete;
    TCommPort& operator=(const TCommPort&) = delete;

    // Closed-port half (comm_port.cpp).
    bool IsOpen() const;
    bool Configure(uint32_t comNumber, uint32_t baudRate, uint8_t parity, uint8_t dataBits,
                   uint8_t stopBits, int32_t flowControl, uint8_t rtsToggle);
    bool SetBuffers(uint32_t eventMask, uint32_t timeoutMs, uint32_t inQueueSize,
                    uint32_t outQueueSize);
    // Device path that replaces the default one of the port number; "" = the default.
    bool SetDevicePath(const std::string& path);
    // RS-485 at the next Open: the driver's own mode on Linux (an open fails on a device
    // without it), RTS raised for each write on Windows as with the RTS toggle.
    void SetRs485(bool on) { FRs485 = on; }
    bool Rs485() const { return FRs485; }
    std::string DevicePath() const;

    // Checked and recorded here (comm_port.cpp); each platform's Device* steps
    // (comm_port_posix.cpp / comm_port_win32.cpp) do the device's part.
    bool Open();
    bool Close();
    bool Read(ByteString& data, uint32_t maximum);
    bool WriteBufferSize(ByteString frame);
    bool WaitEvents(uint32_t& events, uint32_t timeoutMs, TCommStatus& status);
    // The frame transfer's wait: without the line status (on Linux, reading it costs two
    // more system calls per wait), and on Linux for received characters only: a finished
    // write is nothing the transfer waits for, and reporting it alone would cost one more
    // wait per exchange (the write counts as seen). Windows reports the port's mask as set.
    bool WaitEvents(uint32_t& events, uint32_t timeoutMs);

    uint32_t LastError() const { return FLastError; }
    const ByteString& ErrorText() const { return FErrorText; }

    // Read access to the stored settings.
    uint32_t ComNumber() const { return FComNumber; }
    uint32_t BaudRate() const { return FBaudRate; }
    uint8_t Parity() const { return FParity; }
    uint8_t DataBits() const { return FDataBits; }
    uint8_t StopBits() const { return FStopBits; }
    int32_t FlowControl() const { return FFlowControl; }
    uint8_t RtsToggle() const { return FRtsToggle; }
    int32_t RtsControl() const { return FRtsControl; }
    int32_t DtrControl() const { return FDtrControl; }
    uint8_t OutxCtsFlow() const { return FOutxCtsFlow; }
    uint8_t OutxDsrFlow() const { return FOutxDsrFlow; }
    uint8_t OutX() const { return FOutX; }
    uint8_t InX() const { return FInX; }
    uint32_t EventMask() const { return FEventMask; }
    uint32_t OutQueueSize() const { return FOutQueueSize; }
    uint32_t InQueueSize() const { return FInQueueSize; }
    uint32_t Timeout() const { return FTimeout; }

private:
    void Record(uint32_t code, const char* text);
    bool WaitForEventsGuarded(uint32_t& events, uint32_t timeoutMs, TCommStatus* status);

    // The platform's steps, called with FPortLock held (DeviceWait: with the wait guard
    // held instead); each records its own failures, DeviceWait hands its failure back.
    bool DeviceOpen();
    // count bytes at the most into FReadBuffer; total receives how many came.
    bool DeviceRead(uint32_t count, size_t& total);
    // The first size bytes of FWriteBuffer.
    bool DeviceWrite(size_t size);
    bool DeviceWait(uint32_t& events, uint32_t timeoutMs, TCommStatus* status, TCommStep& failure);
    bool StoreLineSettings(uint32_t comNumber, uint32_t baudRate, uint8_t parity, uint8_t dataBits,
                           uint8_t stopBits, int32_t flowControl);
    void AllocateBuffers();

    std::recursive_mutex FPortLock;
    uint32_t FLastError = 0;
    ByteString FErrorText;
    std::unique_ptr<TCommPortDevice> FDevice; // FHandle, FCloseEvent, FTimeouts, FDcb
    uint32_t FComNumber = 1;
    uint32_t FBaudRate = 9600;
    uint8_t FParity = 0;
    uint8_t FDataBits = 8;
    uint8_t FStopBits = 0;
    int32_t FFlowControl = 0;
    uint8_t FRtsToggle = 0;
    bool FRs485 = false;
    int32_t FRtsControl = 1;
    int32_t FDtrControl = 1;
    uint8_t FOutxCtsFlow = 0;
    uint8_t FOutxDsrFlow = 0;
    uint8_t FOutX = 0;
    uint8_t FInX = 0;
    uint32_t FEventMask = 0;
    uint32_t FOutQueueSize = 2048;
    uint32_t FInQueueSize = 1024;
    uint32_t FTimeout = 1000;
    std::unique_ptr<uint8_t[]> FWriteBuffer;
    std::unique_ptr<uint8_t[]> FReadBuffer;
    std::string FDevicePath;
};

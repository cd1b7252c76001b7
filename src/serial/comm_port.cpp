#include "serial/comm_port.h"

#include <cstring>
#include <mutex>

#include "serial/comm_port_device.h"
#include "serial/comm_step.h"

namespace {
constexpr uint32_t MaxQueueSize = 32768;

struct THandshake {
    int32_t RtsControl, DtrControl;
    uint8_t OutxCtsFlow, OutxDsrFlow, OutX, InX;
};
// By flow-control mode: none, hardware, XON/XOFF.
constexpr THandshake Handshakes[3] = {
    {1, 1, 0, 0, 0, 0},
    {2, 2, 1, 1, 0, 0},
    {1, 1, 0, 0, 1, 1},
};
} // namespace

TCommPort::TCommPort() : FDevice(new TCommPortDevice) {
    AllocateBuffers();
}

TCommPort::~TCommPort() {
    if (IsOpen()) Close();
}

void TCommPort::AllocateBuffers() {
    FReadBuffer.reset(new uint8_t[FInQueueSize]());
    FWriteBuffer.reset(new uint8_t[FOutQueueSize]());
}

void TCommPort::Record(uint32_t code, const char* text) {
    FLastError = code;
    FErrorText = text;
}

bool TCommPort::IsOpen() const {
    TDeviceHandle handle = FDevice->Handle.load();
#if defined(_WIN32)
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
#else
    return handle >= 0;
#endif
}

bool TCommPort::Configure(uint32_t comNumber, uint32_t baudRate, uint8_t parity, uint8_t dataBits,
                          uint8_t stopBits, int32_t flowControl, uint8_t rtsToggle) {
    if (IsOpen()) return false;
    bool ok = StoreLineSettings(comNumber, baudRate, parity, dataBits, stopBits, flowControl);
    FRtsToggle = rtsToggle;
    return ok;
}

// Each value is stored once checked; the first bad one ends the stores.
bool TCommPort::StoreLineSettings(uint32_t comNumber, uint32_t baudRate, uint8_t parity,
                                  uint8_t dataBits, uint8_t stopBits, int32_t flowControl) {
    if (comNumber < 1 || comNumber > 256) return false;
    FComNumber = comNumber;
    if (baudRate < 110 || baudRate > 921600) return false;
    FBaudRate = baudRate;
    if (parity > 4) return false;
    FParity = parity;
    if (dataBits < 4 || dataBits > 8) return false;
    FDataBits = dataBits;
    if (stopBits > 2) return false;
    FStopBits = stopBits;
    if (flowControl < 0 || flowControl > 2) return false;
    FFlowControl = flowControl;
    const THandshake& h = Handshakes[flowControl];
    FRtsControl = h.RtsControl;
    FDtrControl = h.DtrControl;
    FOutxCtsFlow = h.OutxCtsFlow;
    FOutxDsrFlow = h.OutxDsrFlow;
    FOutX = h.OutX;
    FInX = h.InX;
    return true;
}

bool TCommPort::SetBuffers(uint32_t eventMask, uint32_t timeoutMs, uint32_t inQueueSize,
                           uint32_t outQueueSize) {
    if (IsOpen()) return false;
    FEventMask = eventMask;
    bool sizesOk = inQueueSize >= 1 && inQueueSize <= MaxQueueSize && outQueueSize >= 1 &&
                   outQueueSize <= MaxQueueSize;
    if (sizesOk) {
        FInQueueSize = inQueueSize;
        FOutQueueSize = outQueueSize;
        AllocateBuffers();
    }
    FTimeout = timeoutMs;
    return sizesOk;
}

bool TCommPort::SetDevicePath(const std::string& path) {
    if (IsOpen()) return false;
    FDevicePath = path;
    return true;
}

std::string TCommPort::DevicePath() const {
    return FDevicePath;
}

bool TCommPort::Open() {
    std::lock_guard<std::recursive_mutex> lock(FPortLock);
    Record(0, "");
    if (IsOpen()) return false;
    return DeviceOpen();
}

bool TCommPort::Read(ByteString& data, uint32_t maximum) {
    std::lock_guard<std::recursive_mutex> lock(FPortLock);
    Record(0, "");
    data.clear();
    if (!IsOpen()) return false;
    std::memset(FReadBuffer.get(), 0, FInQueueSize);
    uint32_t count = (maximum == 0 || maximum > FInQueueSize) ? FInQueueSize : maximum;
    size_t total = 0;
    if (!DeviceRead(count, total)) return false;
    data.assign(reinterpret_cast<const char*>(FReadBuffer.get()), total);
    return true;
}

bool TCommPort::WriteBufferSize(ByteString frame) {
    std::lock_guard<std::recursive_mutex> lock(FPortLock);
    Record(0, "");
    if (!IsOpen()) return false;
    std::memset(FWriteBuffer.get(), 0, FOutQueueSize);
    if (frame.size() > FOutQueueSize) {
        Record(1, "Error in WriteBufferSize");
        return false;
    }
    std::memcpy(FWriteBuffer.get(), frame.data(), frame.size());
    return DeviceWrite(frame.size());
}

bool TCommPort::WaitForEventsGuarded(uint32_t& events, uint32_t timeoutMs, TCommStatus* status) {
    events = 0;
    if (!IsOpen()) return false;
    TCommStep failure;
    bool ok;
    {
        TReadGuard guard(FDevice->WaitGuard);
        ok = DeviceWait(events, timeoutMs, status, failure);
    }
    // Recorded under the port lock, after the guard: Close holds the lock while it waits
    // for the guard, and Open clears the record under the lock.
    if (failure.Failed()) {
        std::lock_guard<std::recursive_mutex> lock(FPortLock);
        Record(failure.Code, failure.Text);
    }
    return ok;
}

// Both forms wait alike on each platform (DeviceWait); the frame transfer's leaves the
// line status out.
bool TCommPort::WaitEvents(uint32_t& events, uint32_t timeoutMs, TCommStatus& status) {
    status = TCommStatus{};
    return WaitForEventsGuarded(events, timeoutMs, &status);
}

bool TCommPort::WaitEvents(uint32_t& events, uint32_t timeoutMs) {
    return WaitForEventsGuarded(events, timeoutMs, nullptr);
}

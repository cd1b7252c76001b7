#pragma once
#include <atomic>

#include "serial/comm_device_types.h"

// The platform half of a TCommPort's state: the open device and its records.
struct TCommPortDevice {
#if defined(_WIN32)
    static constexpr TDeviceHandle Closed = nullptr;
#else
    static constexpr TDeviceHandle Closed = -1;
#endif
    // Read without the port lock by IsOpen, so atomic.
    std::atomic<TDeviceHandle> Handle{Closed};
    TEventHandle CloseEvent = Closed;
    TCommTimeouts Timeouts{};
    TDeviceControlBlock Dcb{};
};

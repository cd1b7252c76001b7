#pragma once
#include <atomic>

#include "platform/rw_lock.h"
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
    // WaitEvents holds the shared side while it uses the handles without the port lock;
    // Close takes the exclusive side after waking it, so a waiter that is just ending
    // never touches a descriptor that Close has released (or that the system reused).
    TRwLock WaitGuard;
    // A write has finished since the last wait: the next wait may report EvTxEmpty once.
    std::atomic<bool> TxDone{false};
};

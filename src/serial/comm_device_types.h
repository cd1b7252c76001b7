#pragma once
// The platform records a serial port keeps: the one place that names them per platform.
#if defined(_WIN32)
#include "base/windows_api.h"
using TDeviceHandle = HANDLE;
using TEventHandle = HANDLE;
using TCommTimeouts = COMMTIMEOUTS;
using TDeviceControlBlock = DCB;
#else
#include <termios.h>
using TDeviceHandle = int; // -1 = closed
using TEventHandle = int;  // eventfd, -1 = none
// The line settings found when the port was opened (stands in for the time-out record).
using TCommTimeouts = struct termios;
// The line settings the port wrote.
using TDeviceControlBlock = struct termios;
#endif

#pragma once
// The platform records a serial port keeps: the one place that names them per platform.
#if defined(_WIN32)
// Kept out of every header but this one; lean, and without the min/max macros.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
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

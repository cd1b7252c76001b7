#pragma once
#include <string>

// The serial devices as the platform names them, one file per platform
// (serial_probe_posix.cpp, serial_probe_win32.cpp), chosen by which file CMake compiles.

// Why a serial device the library could not open stays closed, as far as the tool can
// find out by itself: no such device, no permission, not a serial device, in use by
// another program; else the line settings are what it refused.
std::string ProbeSerialDevice(const std::string& path);
// The device of port number n (1..256): /dev/ttyS<n-1> on Linux, COM<n> on Windows.
std::string PortDevice(int number);
// Whether a target names a serial device rather than a TCP host.
bool IsDevicePath(const std::string& target);
// The words of a serial device's error number as the library records it (errno on Linux,
// the system's error code on Windows).
std::string DeviceErrorText(int code);
// The help's lines on the DEVICE argument, and the device its example names.
const char* DeviceHelp();
const char* ExampleDevice();

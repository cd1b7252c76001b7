#pragma once
#include <string>

// Why a serial device the library could not open stays closed, as far as the tool can
// find out by itself: no such device, no permission, not a serial device, in use by
// another program; else the line settings are what it refused.
std::string ProbeSerialDevice(const std::string& path);

#pragma once
#include <cstdint>

// Line speeds by number, through the kernel's termios2 record: the C library's termios
// knows only the standard rates. Kept apart because the kernel's record and the C
// library's cannot be declared in one file.
bool SetLineSpeed(int fd, uint32_t baudRate);
// The speed the device reports, 0 when it cannot be read.
uint32_t LineSpeed(int fd);

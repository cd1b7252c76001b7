#pragma once
#include <cstdint>
#include <string>

// What the words of a code may name: the request it came from, the channel's last
// exception answer (function code * 256 + exception code, 0 none) for code 140, and
// whether an error number 1..999 is the serial device's rather than a socket's (a
// reconnection attempt on a serial line records the device's).
struct tagCodeContext {
    int Slave = 1;
    int Timeout = 1000;
    int Attempts = 3;
    int32_t Exception = 0;
    bool Serial = false;
};

// A library result or error code with its meaning in words, e.g.
// "4120: no valid answer from slave 1 within 1000 ms after 3 attempts (...)" or
// "4140: exception 2: illegal data address from slave 1 (function 3)".
std::string DescribeCode(int32_t code, const tagCodeContext& context);

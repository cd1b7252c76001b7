#pragma once
#include <cstdint>
#include <string>

// What the words of a code may name: the request it came from.
struct tagCodeContext {
    int Slave = 1;
    int Timeout = 1000;
    int Attempts = 3;
};

// A library result or error code with its meaning in words, e.g.
// "4120: no valid answer from slave 1 within 1000 ms after 3 attempts (...)".
std::string DescribeCode(int32_t code, const tagCodeContext& context);

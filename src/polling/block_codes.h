#pragma once
#include <cstdint>

// A poll block's own error codes beside the request codes, and the bases that make a
// block's error the channel's error code.
constexpr int32_t ReadErrorBase = 1000;
constexpr int32_t WriteErrorBase = 2000;
constexpr int32_t ErrorNotWritable = 5;
constexpr int32_t ErrorOddRegisterAnswer = 7;

// Holding and input registers: two bytes per item in an answer.
bool IsRegisterArea(int32_t area);

#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "poll_options.h"

// One value of type from its registers (TypeWidth of them, lowest address first: the least
// significant 16 bits, or with -B the most significant; with --byte-swap each register's
// two bytes swapped), as text.
std::string FormatWords(const tagPollOptions& options, TValueType type, const uint16_t* words);
// A value of a number type from its bit pattern (the low 16, 32 or 64 bits), as text.
std::string FormatBits(TValueType type, uint64_t bits);
// A text read from registers: printable characters as they are, others as \xNN.
std::string FormatText(const std::string& text);
// A float or double with that many significant digits, as the tool prints them.
std::string FormatReal(double value, int digits);
std::string FormatBit(uint8_t bit);

// Whether text is a value that can be written as type.
bool IsValueOf(const tagPollOptions& options, TValueType type, const std::string& text);
// The words (registers) or bits (coils) that the values given after the target stand for,
// each of its own type; "" on success, otherwise what is wrong with which value.
std::string EncodeValues(const tagPollOptions& options, std::vector<uint16_t>& words,
                         std::vector<uint8_t>& bits);

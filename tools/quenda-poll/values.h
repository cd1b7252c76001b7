#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "poll_options.h"

// One value of type from its registers (width of the type, lowest address first: the least
// significant 16 bits, or with bigEndian the most significant), as text.
std::string FormatWords(TValueType type, bool bigEndian, const uint16_t* words);
// A float or double with that many significant digits, as the tool prints them.
std::string FormatReal(double value, int digits);
std::string FormatBit(uint8_t bit);

// Whether text is a value that can be written as type.
bool IsValueOf(TValueType type, const std::string& text);
// The words (registers) or bits (coils) that the values given after the target stand for,
// each of its own type; "" on success, otherwise what is wrong with which value.
std::string EncodeValues(const tagPollOptions& options, std::vector<uint16_t>& words,
                         std::vector<uint8_t>& bits);

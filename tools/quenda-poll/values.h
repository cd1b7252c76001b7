#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "poll_options.h"

// One value of type from its registers (width of the type, lowest address first: the least
// significant 16 bits), as text.
std::string FormatWords(TValueType type, const uint16_t* words);
std::string FormatBit(uint8_t bit);

// The words (registers) or bits (coils) that the values given after the target stand for;
// "" on success, otherwise what is wrong with which value.
std::string EncodeValues(const tagPollOptions& options, std::vector<uint16_t>& words,
                         std::vector<uint8_t>& bits);

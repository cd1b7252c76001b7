#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// The typed runs of a --memory line: "AREA ADDRESS TYPE[:ORDER] VALUE..." in a register
// area. TYPE is float, double, int32, uint32 (two registers), int64, uint64 (four) or
// string (the rest of the line, two characters a register, the first in the high byte,
// an odd length padded with a NUL). ORDER names a value's bytes as a device manual does
// for a float A B C D from the most significant: CDAB (the default, least significant word
// first as the library's values), ABCD, BADC or DCBA; a string's bytes swap with BADC and
// DCBA. Values follow each other from address (1-based); "" or what is wrong.
std::string StoreTypedRun(std::vector<uint16_t>& words, long address, const std::string& type,
                          std::istream& values);

// Stores the low registers * 16 bits of bits from 1-based address on in the given order
// (wordsHighFirst: most significant word first; swapBytes: the bytes of each register
// swapped).
void StoreOrdered(std::vector<uint16_t>& words, long address, uint64_t bits, int registers,
                  bool wordsHighFirst, bool swapBytes);

#pragma once
#include <string>

// Frames, register data and answers: a counted string of bytes that may hold zeros.
// Read its bytes as uint8_t.
using ByteString = std::string;

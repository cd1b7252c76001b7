#include "values.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint16_t Swapped(uint16_t word, bool swap) {
    return swap ? static_cast<uint16_t>(word << 8 | word >> 8) : word;
}

// Lowest address first holds the least significant word, or (-B) the most significant.
uint64_t JoinWords(const tagPollOptions& o, const uint16_t* words, int count) {
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits = bits << 16 | Swapped(words[o.BigEndian ? i : count - 1 - i], o.ByteSwap);
    return bits;
}

void SplitWords(const tagPollOptions& o, uint64_t bits, int count, std::vector<uint16_t>& out) {
    for (int i = 0; i < count; ++i) {
        auto word = static_cast<uint16_t>(bits >> (16 * (o.BigEndian ? count - 1 - i : i)));
        out.push_back(Swapped(word, o.ByteSwap));
    }
}

bool ParseBit(const std::string& text, uint8_t& bit) {
    if (text == "1" || text == "on" || text == "true")
        bit = 1;
    else if (text == "0" || text == "off" || text == "false")
        bit = 0;
    else
        return false;
    return true;
}

// 0..high, in decimal or (base 0) as 0x1234.
bool ParseUnsigned(const std::string& text, uint64_t high, uint64_t& out) {
    char* end = nullptr;
    errno = 0;
    if (text.empty() || text[0] == '-') return false;
    out = std::strtoull(text.c_str(), &end, 0);
    return *end == '\0' && errno == 0 && out <= high;
}

// Finite, and within limit (the largest float, or double).
bool ParseReal(const std::string& text, double limit, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(out) && std::fabs(out) <= limit;
}

bool IsHex(const std::string& text) {
    return text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
}

// A signed value of bits bits in decimal, or its bit pattern in hex (0xFFFF, 0xFFFFFFFF).
bool ParseSigned(const std::string& text, int bits, uint64_t& out) {
    uint64_t all = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
    if (IsHex(text)) return ParseUnsigned(text, all, out);
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    long long high = static_cast<long long>(all >> 1);
    if (text.empty() || *end != '\0' || errno != 0 || value > high || value < -high - 1)
        return false;
    out = static_cast<uint64_t>(value) & all;
    return true;
}

// What a value of type is, in words, for the complaint about one that is not.
const char* WhatValueIs(TValueType type) {
    switch (type) {
    case TValueType::Int16:
        return "a whole number -32768..32767 (or its pattern 0x0000..0xFFFF)";
    case TValueType::Int32:
        return "a whole number -2147483648..2147483647 (or its pattern 0x0..0xFFFFFFFF)";
    case TValueType::Uint32:
        return "a whole number 0..4294967295 (or 0x0..0xFFFFFFFF)";
    case TValueType::Int64:
        return "a whole number -9223372036854775808..9223372036854775807 (or its pattern in "
               "hex)";
    case TValueType::Uint64:
        return "a whole number 0..18446744073709551615 (or 0x0..0xFFFFFFFFFFFFFFFF)";
    case TValueType::Float:
        return "a finite number within +-3.4e38";
    case TValueType::Double:
        return "a finite number";
    case TValueType::String:
        return "a text of at most two characters a register";
    case TValueType::Bool:
        return "0, 1, on, off, true or false";
    default:
        return "a whole number 0..65535 (or 0x0000..0xFFFF)";
    }
}

// Two characters a register, the first in the high byte (the low one with --byte-swap),
// padded with zeros; false when it does not fit.
bool EncodeText(const tagPollOptions& o, const std::string& text, std::vector<uint16_t>& words) {
    auto count = static_cast<size_t>(o.StringRegisters);
    if (text.size() > 2 * count) return false;
    std::string padded = text + std::string(2 * count - text.size(), '\0');
    for (size_t i = 0; i < count; ++i) {
        auto word = static_cast<uint16_t>(static_cast<uint8_t>(padded[2 * i]) << 8 |
                                          static_cast<uint8_t>(padded[2 * i + 1]));
        words.push_back(Swapped(word, o.ByteSwap));
    }
    return true;
}

// The bit pattern of a number of type; false when text is no value of it.
bool ParseNumber(TValueType type, const std::string& text, uint64_t& bits) {
    double real = 0;
    switch (type) {
    case TValueType::Int16:
        return ParseSigned(text, 16, bits);
    case TValueType::Int32:
        return ParseSigned(text, 32, bits);
    case TValueType::Int64:
        return ParseSigned(text, 64, bits);
    case TValueType::Uint32:
        return ParseUnsigned(text, 0xFFFFFFFFULL, bits);
    case TValueType::Uint64:
        return ParseUnsigned(text, ~0ULL, bits);
    case TValueType::Float: {
        if (!ParseReal(text, FLT_MAX, real)) return false;
        float f = static_cast<float>(real);
        uint32_t pattern;
        std::memcpy(&pattern, &f, sizeof pattern);
        bits = pattern;
        return true;
    }
    case TValueType::Double:
        if (!ParseReal(text, DBL_MAX, real)) return false;
        std::memcpy(&bits, &real, sizeof bits);
        return true;
    default:
        return ParseUnsigned(text, 0xFFFF, bits);
    }
}

// Appends the registers of one value; false when text is no value of type.
bool EncodeWord(const tagPollOptions& o, TValueType type, const std::string& text,
                std::vector<uint16_t>& words) {
    if (type == TValueType::String) return EncodeText(o, text, words);
    uint64_t bits = 0;
    if (!ParseNumber(type, text, bits)) return false;
    SplitWords(o, bits, TypeWidth(o, type), words);
    return true;
}

std::string ReadText(const tagPollOptions& o, const uint16_t* words) {
    std::string text;
    for (int i = 0; i < o.StringRegisters; ++i) {
        uint16_t word = Swapped(words[i], o.ByteSwap);
        text += static_cast<char>(word >> 8);
        text += static_cast<char>(word & 0xFF);
    }
    return text.substr(0, text.find('\0'));
}

} // namespace

std::string FormatWords(const tagPollOptions& o, TValueType type, const uint16_t* words) {
    if (type == TValueType::String) return FormatText(ReadText(o, words));
    // A single register keeps its bytes: the orders are those of values of several.
    int width = TypeWidth(o, type);
    return FormatBits(type, width == 1 ? words[0] : JoinWords(o, words, width));
}

std::string FormatBits(TValueType type, uint64_t bits) {
    char text[64];
    switch (type) {
    case TValueType::Int16:
        return std::to_string(static_cast<int16_t>(bits));
    case TValueType::Hex:
        std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(bits & 0xFFFF));
        return text;
    case TValueType::Int32:
        return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    case TValueType::Uint32:
        return std::to_string(static_cast<uint32_t>(bits));
    case TValueType::Int64:
        return std::to_string(static_cast<int64_t>(bits));
    case TValueType::Uint64:
        return std::to_string(bits);
    case TValueType::Float: {
        auto low = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &low, sizeof f);
        return FormatReal(f, 7);
    }
    case TValueType::Double: {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return FormatReal(d, 15);
    }
    default:
        return std::to_string(static_cast<uint16_t>(bits));
    }
}

std::string FormatText(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += c >= 0x20 && c < 0x7F && c != '\\' ? std::string(1, static_cast<char>(c))
                                                  : std::string(escaped);
    }
    return out;
}

std::string FormatReal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

std::string FormatBit(uint8_t bit) {
    return bit ? "1" : "0";
}

bool IsValueOf(const tagPollOptions& o, TValueType type, const std::string& text) {
    uint8_t bit = 0;
    std::vector<uint16_t> words;
    return type == TValueType::Bool ? ParseBit(text, bit) : EncodeWord(o, type, text, words);
}

std::string EncodeValues(const tagPollOptions& o, std::vector<uint16_t>& words,
                         std::vector<uint8_t>& bits) {
    for (size_t i = 0; i < o.Values.size(); ++i) {
        const std::string& text = o.Values[i];
        TValueType type = ValueType(o, static_cast<int>(i));
        bool ok = true;
        if (type == TValueType::Bool) {
            uint8_t bit = 0;
            ok = ParseBit(text, bit);
            bits.push_back(bit);
        } else {
            ok = EncodeWord(o, type, text, words);
        }
        if (!ok)
            return "cannot write '" + text + "': " + (TypeName(type)[0] == 'i' ? "an " : "a ") +
                   TypeName(type) + " value is " + WhatValueIs(type);
    }
    return "";
}

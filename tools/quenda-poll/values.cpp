#include "values.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lowest address first holds the least significant word, or (-B) the most significant.
uint64_t JoinWords(const uint16_t* words, int count, bool bigEndian) {
    uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits = bits << 16 | words[bigEndian ? i : count - 1 - i];
    return bits;
}

void SplitWords(uint64_t bits, int count, bool bigEndian, std::vector<uint16_t>& out) {
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<uint16_t>(bits >> (16 * (bigEndian ? count - 1 - i : i))));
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

bool ParseInteger(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    // Base 0 takes 0x1234 as well as 4660.
    out = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && errno == 0 && out >= low && out <= high;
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

// A signed value in decimal, or its bit pattern in hex (0xFFFF, 0xFFFFFFFF).
bool ParseSigned(const std::string& text, int bits, long& out) {
    long high = (1L << (bits - 1)) - 1;
    if (IsHex(text)) return ParseInteger(text, 0, 2 * high + 1, out);
    return ParseInteger(text, -high - 1, high, out);
}

bool ParseWord(TValueType type, const std::string& text, long& out) {
    if (type == TValueType::Int16) return ParseSigned(text, 16, out);
    return ParseInteger(text, 0, 65535, out);
}

// What a value of type is, in words, for the complaint about one that is not.
const char* WhatValueIs(TValueType type) {
    switch (type) {
    case TValueType::Int16:
        return "a whole number -32768..32767 (or its pattern 0x0000..0xFFFF)";
    case TValueType::Int32:
        return "a whole number -2147483648..2147483647 (or its pattern 0x0..0xFFFFFFFF)";
    case TValueType::Float:
        return "a finite number within +-3.4e38";
    case TValueType::Double:
        return "a finite number";
    case TValueType::Bool:
        return "0, 1, on, off, true or false";
    default:
        return "a whole number 0..65535 (or 0x0000..0xFFFF)";
    }
}

// Appends the registers of one value; false when text is no value of type.
bool EncodeWord(TValueType type, bool bigEndian, const std::string& text,
                std::vector<uint16_t>& words) {
    long integer = 0;
    double real = 0;
    switch (type) {
    case TValueType::Int32:
        if (!ParseSigned(text, 32, integer)) return false;
        SplitWords(static_cast<uint32_t>(integer), 2, bigEndian, words);
        return true;
    case TValueType::Float: {
        if (!ParseReal(text, FLT_MAX, real)) return false;
        float f = static_cast<float>(real);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        SplitWords(bits, 2, bigEndian, words);
        return true;
    }
    case TValueType::Double: {
        if (!ParseReal(text, DBL_MAX, real)) return false;
        uint64_t bits;
        std::memcpy(&bits, &real, sizeof bits);
        SplitWords(bits, 4, bigEndian, words);
        return true;
    }
    default:
        if (!ParseWord(type, text, integer)) return false;
        words.push_back(static_cast<uint16_t>(integer));
        return true;
    }
}

} // namespace

std::string FormatWords(TValueType type, bool bigEndian, const uint16_t* words) {
    char text[64];
    uint64_t bits = JoinWords(words, TypeWidth(type), bigEndian);
    switch (type) {
    case TValueType::Int16:
        std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(words[0]));
        break;
    case TValueType::Hex:
        std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(words[0]));
        break;
    case TValueType::Int32:
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(static_cast<uint32_t>(bits)));
        break;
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
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(words[0]));
    }
    return text;
}

std::string FormatReal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

std::string FormatBit(uint8_t bit) {
    return bit ? "1" : "0";
}

bool IsValueOf(TValueType type, const std::string& text) {
    uint8_t bit = 0;
    std::vector<uint16_t> words;
    return type == TValueType::Bool ? ParseBit(text, bit) : EncodeWord(type, false, text, words);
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
            ok = EncodeWord(type, o.BigEndian, text, words);
        }
        if (!ok)
            return "cannot write '" + text + "': " + (TypeName(type)[0] == 'i' ? "an " : "a ") +
                   TypeName(type) + " value is " + WhatValueIs(type);
    }
    return "";
}

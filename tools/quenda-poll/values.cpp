#include "values.h"

#include <cerrno>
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

bool ParseReal(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

bool ParseWord(TValueType type, const std::string& text, long& out) {
    if (type == TValueType::Int16) return ParseInteger(text, -32768, 32767, out);
    return ParseInteger(text, 0, 65535, out);
}

// Appends the registers of one value; false when text is no value of type.
bool EncodeWord(TValueType type, bool bigEndian, const std::string& text,
                std::vector<uint16_t>& words) {
    long integer = 0;
    double real = 0;
    switch (type) {
    case TValueType::Int32:
        // Signed, or written as its unsigned pattern (0xFFFFFFFF).
        if (!ParseInteger(text, -2147483648L, 4294967295L, integer)) return false;
        SplitWords(static_cast<uint32_t>(integer), 2, bigEndian, words);
        return true;
    case TValueType::Float: {
        if (!ParseReal(text, real)) return false;
        float f = static_cast<float>(real);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        SplitWords(bits, 2, bigEndian, words);
        return true;
    }
    case TValueType::Double: {
        if (!ParseReal(text, real)) return false;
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

std::string EncodeValues(const tagPollOptions& o, std::vector<uint16_t>& words,
                         std::vector<uint8_t>& bits) {
    for (const auto& text : o.Values) {
        bool ok = true;
        if (o.Type == TValueType::Bool) {
            uint8_t bit = 0;
            ok = ParseBit(text, bit);
            bits.push_back(bit);
        } else {
            ok = EncodeWord(o.Type, o.BigEndian, text, words);
        }
        if (!ok)
            return "'" + text + "' is no " + TypeName(o.Type) + " value" +
                   (o.Type == TValueType::Bool ? " (0, 1, on, off, true, false)" : "");
    }
    return "";
}

#include "sim_value_presets.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {
struct tagValueType {
    const char* Name;
    int Registers; // 0: a string
    bool Real;
    bool Signed;
};

const tagValueType Types[] = {
    {"float", 2, true, true},    {"double", 4, true, true}, {"int32", 2, false, true},
    {"uint32", 2, false, false}, {"int64", 4, false, true}, {"uint64", 4, false, false},
    {"string", 0, false, false},
};

const tagValueType* FindType(const std::string& name) {
    for (const auto& t : Types)
        if (name == t.Name) return &t;
    return nullptr;
}

// ORDER into its word order and byte swap; false when it names none.
bool ParseOrder(const std::string& order, bool& highFirst, bool& swap) {
    static const struct {
        const char* Name;
        bool HighFirst, Swap;
    } Orders[] = {
        {"CDAB", false, false}, {"ABCD", true, false}, {"BADC", true, true}, {"DCBA", false, true}};
    for (const auto& o : Orders)
        if (order == o.Name) {
            highFirst = o.HighFirst;
            swap = o.Swap;
            return true;
        }
    return false;
}

uint16_t Swapped(uint16_t word, bool swap) {
    return swap ? static_cast<uint16_t>(word << 8 | word >> 8) : word;
}

// One value's bit pattern, or false when text is no such value.
bool ValueBits(const tagValueType& type, const std::string& text, uint64_t& bits) {
    char* end = nullptr;
    errno = 0;
    if (type.Real) {
        const double real = std::strtod(text.c_str(), &end);
        if (type.Registers == 2) {
            const float single = static_cast<float>(real);
            uint32_t b;
            std::memcpy(&b, &single, sizeof b);
            bits = b;
        } else {
            std::memcpy(&bits, &real, sizeof bits);
        }
    } else if (type.Signed) {
        const long long value = std::strtoll(text.c_str(), &end, 0);
        if (type.Registers == 2 && (value < std::numeric_limits<int32_t>::min() ||
                                    value > std::numeric_limits<int32_t>::max()))
            return false;
        bits = static_cast<uint64_t>(value);
        if (type.Registers == 2) bits &= 0xFFFFFFFFu;
    } else {
        if (text.find('-') != std::string::npos) return false;
        bits = std::strtoull(text.c_str(), &end, 0);
        if (type.Registers == 2 && bits > 0xFFFFFFFFu) return false;
    }
    return !text.empty() && *end == '\0' && errno == 0;
}

// The rest of the line, without surrounding blanks and optional double quotes.
std::string TextOf(std::istream& values) {
    std::string text;
    std::getline(values, text);
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

std::string StoreText(std::vector<uint16_t>& words, long address, const std::string& text,
                      bool swap) {
    if (text.empty()) return "no text after string";
    const long registers = static_cast<long>((text.size() + 1) / 2);
    if (address - 1 + registers > static_cast<long>(words.size()))
        return "the text runs past address " + std::to_string(words.size());
    for (long i = 0; i < registers; ++i) {
        const auto high = static_cast<uint8_t>(text[2 * i]);
        const auto low = static_cast<size_t>(2 * i + 1) < text.size()
                             ? static_cast<uint8_t>(text[2 * i + 1])
                             : 0;
        words[address - 1 + i] = Swapped(static_cast<uint16_t>(high << 8 | low), swap);
    }
    return "";
}
} // namespace

void StoreOrdered(std::vector<uint16_t>& words, long address, uint64_t bits, int registers,
                  bool wordsHighFirst, bool swapBytes) {
    for (int i = 0; i < registers; ++i) {
        const int word = wordsHighFirst ? registers - 1 - i : i; // 0: the least significant
        words[address - 1 + i] = Swapped(static_cast<uint16_t>(bits >> (16 * word)), swapBytes);
    }
}

std::string StoreTypedRun(std::vector<uint16_t>& words, long address, const std::string& type,
                          std::istream& values) {
    const size_t colon = type.find(':');
    const tagValueType* t = FindType(type.substr(0, colon));
    if (t == nullptr)
        return "unknown type '" + type.substr(0, colon) +
               "' (float, double, int32, uint32, int64, uint64 or string)";
    bool highFirst = false, swap = false;
    if (colon != std::string::npos && !ParseOrder(type.substr(colon + 1), highFirst, swap))
        return "unknown order '" + type.substr(colon + 1) + "' (ABCD, CDAB, BADC or DCBA)";
    if (t->Registers == 0) return StoreText(words, address, TextOf(values), swap);
    int count = 0;
    for (std::string word; values >> word; ++count, address += t->Registers) {
        uint64_t bits = 0;
        if (!ValueBits(*t, word, bits)) return "'" + word + "' is no " + t->Name;
        if (address - 1 + t->Registers > static_cast<long>(words.size()))
            return "values run past address " + std::to_string(words.size());
        StoreOrdered(words, address, bits, t->Registers, highFirst, swap);
    }
    return count ? "" : std::string("no values after ") + t->Name;
}

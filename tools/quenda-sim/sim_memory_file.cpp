#include "sim_memory_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim_value_presets.h"

namespace {

// The area a name stands for: its values, or none.
std::vector<uint8_t>* BitArea(TSimMemory& m, const std::string& name) {
    if (name == "coils" || name == "0") return &m.Coils;
    if (name == "discrete" || name == "1") return &m.Inputs;
    return nullptr;
}

std::vector<uint16_t>* WordArea(TSimMemory& m, const std::string& name) {
    if (name == "holding" || name == "4") return &m.Holding;
    if (name == "input" || name == "3") return &m.InputRegisters;
    return nullptr;
}

bool ToLong(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0' && errno == 0 && out >= low && out <= high;
}

// Plain 16-bit values or bits from address on, the first already taken.
std::string StorePlainRun(std::vector<uint8_t>* bits, std::vector<uint16_t>* registers,
                          long address, std::string word, std::istream& words) {
    long value = 0;
    do {
        if (address > TSimMemory::AreaSize) return "values run past address 65536";
        if (!ToLong(word, bits ? 0 : -32768, bits ? 1 : 65535, value))
            return "'" + word + (bits ? "' is no bit (0 or 1)" : "' is no 16-bit value");
        if (bits)
            (*bits)[address - 1] = static_cast<uint8_t>(value);
        else
            (*registers)[address - 1] = static_cast<uint16_t>(value);
        ++address;
    } while (words >> word);
    return "";
}

// One line's run; "" or what is wrong with it.
std::string ApplyLine(const std::string& line, TSimMemory& m) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string area, word;
    if (!(words >> area)) return ""; // blank or comment
    auto* bits = BitArea(m, area);
    auto* registers = WordArea(m, area);
    if (!bits && !registers)
        return "unknown area '" + area + "' (coils, discrete, holding, input or 0, 1, 4, 3)";
    long address = 0;
    if (!(words >> word) || !ToLong(word, 1, TSimMemory::AreaSize, address))
        return "no address 1..65536 after " + area;
    if (!(words >> word)) return "no values after the address";
    // A type begins with a letter, a value never does.
    if (std::isalpha(static_cast<unsigned char>(word[0]))) {
        if (!registers) return "typed values need a register area (holding or input)";
        return StoreTypedRun(*registers, address, word, words);
    }
    return StorePlainRun(bits, registers, address, word, words);
}

} // namespace

std::string LoadMemoryFile(const std::string& path, TSimMemory& memory) {
    std::ifstream in(path);
    if (!in) return "cannot read the memory file " + path + ": " + std::strerror(errno);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::string error = ApplyLine(line, memory);
        if (!error.empty()) return path + " line " + std::to_string(number) + ": " + error;
    }
    return "";
}

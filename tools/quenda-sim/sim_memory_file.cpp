#include "sim_memory_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

// One line's run; "" or what is wrong with it.
std::string ApplyLine(const std::string& line, TSimMemory& m) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string area, word;
    if (!(words >> area)) return ""; // blank or comment
    auto* bits = BitArea(m, area);
    auto* registers = WordArea(m, area);
    if (!bits && !registers)
        return "unknown area '" + area + "' (coils, discrete, holding, input or 0, 1, 4, 3)";
    long address = 0, value = 0;
    if (!(words >> word) || !ToLong(word, 1, TSimMemory::AreaSize, address))
        return "no address 1..10000 after " + area;
    int count = 0;
    for (; words >> word; ++count, ++address) {
        if (address > TSimMemory::AreaSize) return "values run past address 10000";
        if (!ToLong(word, bits ? 0 : -32768, bits ? 1 : 65535, value))
            return "'" + word + (bits ? "' is no bit (0 or 1)" : "' is no 16-bit value");
        if (bits)
            (*bits)[address - 1] = static_cast<uint8_t>(value);
        else
            (*registers)[address - 1] = static_cast<uint16_t>(value);
    }
    return count ? "" : "no values after the address";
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

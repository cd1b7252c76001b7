#include "poll_options.h"

#include <cctype>
#include <cstdlib>
#include <map>

namespace {

bool ToInt(const std::string& text, int low, int high, int& out) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

template <typename T>
bool Lookup(const std::map<std::string, T>& names, const std::string& text, T& out) {
    auto it = names.find(text);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

const std::map<std::string, TTransport> Transports = {
    {"tcp", TTransport::Tcp}, {"rtu", TTransport::Rtu}, {"ascii", TTransport::Ascii}};
const std::map<std::string, int> Parities = {
    {"none", 0}, {"odd", 1}, {"even", 2}, {"mark", 3}, {"space", 4}};
const std::map<std::string, TArea> Areas = {{"coils", AreaCoils},
                                            {"coil", AreaCoils},
                                            {"discrete", AreaDiscreteInputs},
                                            {"discrete-inputs", AreaDiscreteInputs},
                                            {"holding", AreaHoldingRegisters},
                                            {"holding-registers", AreaHoldingRegisters},
                                            {"input", AreaInputRegisters},
                                            {"input-registers", AreaInputRegisters}};
const std::map<std::string, TValueType> Types = {{"uint16", TValueType::Uint16},
                                                 {"int16", TValueType::Int16},
                                                 {"float", TValueType::Float},
                                                 {"double", TValueType::Double},
                                                 {"bool", TValueType::Bool}};

// An option that takes a value; "" when it was understood, else the complaint.
std::string TakeValue(const std::string& name, const std::string& v, tagPollOptions& o) {
    bool ok = true;
    if (name == "-m" || name == "--transport")
        ok = Lookup(Transports, v, o.Transport);
    else if (name == "-p" || name == "--port")
        ok = ToInt(v, 1, 65535, o.Port);
    else if (name == "-b" || name == "--baud")
        ok = ToInt(v, 110, 921600, o.Baud);
    else if (name == "-P" || name == "--parity")
        ok = Lookup(Parities, v, o.Parity);
    else if (name == "-d" || name == "--data-bits")
        ok = ToInt(v, 7, 8, o.DataBits);
    else if (name == "-s" || name == "--stop-bits")
        ok = ToInt(v, 1, 2, o.StopBits);
    else if (name == "-a" || name == "--slave")
        ok = ToInt(v, 0, 247, o.Slave);
    else if (name == "-t" || name == "--area")
        ok = Lookup(Areas, v, o.Area);
    else if (name == "-r" || name == "--address")
        ok = ToInt(v, 1, 10000, o.Address);
    else if (name == "-c" || name == "--count")
        ok = o.CountGiven = ToInt(v, 1, 10000, o.Count);
    else if (name == "-T" || name == "--type")
        ok = o.TypeGiven = Lookup(Types, v, o.Type);
    else if (name == "-o" || name == "--timeout")
        ok = ToInt(v, 1, 60000, o.Timeout);
    else if (name == "-n" || name == "--attempts")
        ok = ToInt(v, 1, 100, o.Attempts);
    else if (name == "--retry-delay")
        ok = ToInt(v, 0, 60000, o.RetryDelay);
    else if (name == "--connect-timeout")
        ok = ToInt(v, 1, 600000, o.ConnectTimeout);
    else if (name == "-i" || name == "--interval")
        ok = ToInt(v, 10, 3600000, o.Interval);
    else if (name == "--duration") {
        char* end = nullptr;
        o.Duration = std::strtod(v.c_str(), &end);
        ok = !v.empty() && *end == '\0' && o.Duration > 0 && o.Duration < 1e7;
    } else
        return "unknown option " + name;
    return ok ? "" : "bad value for " + name + ": '" + v + "'";
}

bool TakeFlag(const std::string& name, tagPollOptions& o) {
    if (name == "-1" || name == "--once")
        o.Once = true;
    else if (name == "--csv")
        o.Csv = true;
    else if (name == "--trace")
        o.Trace = true;
    else if (name == "--simulate")
        o.Simulate = true;
    else
        return false;
    return true;
}

// Checks that the options fit together once all are read.
std::string Check(tagPollOptions& o) {
    if (!o.TypeGiven) o.Type = IsBitArea(o.Area) ? TValueType::Bool : TValueType::Uint16;
    if (IsBitArea(o.Area) != (o.Type == TValueType::Bool))
        return std::string("type ") + TypeName(o.Type) + " does not fit the area " +
               AreaName(o.Area) +
               " (bool for coils and discrete inputs, uint16, int16, float or double for "
               "registers)";
    if (o.Target.empty() && !o.Simulate)
        return o.Transport == TTransport::Tcp ? "no host given" : "no serial device given";
    if (!o.Values.empty()) {
        if (o.Area != AreaHoldingRegisters && o.Area != AreaCoils)
            return std::string("the area ") + AreaName(o.Area) + " cannot be written";
        if (o.CountGiven && o.Count != static_cast<int>(o.Values.size()))
            return "--count " + std::to_string(o.Count) + " differs from the " +
                   std::to_string(o.Values.size()) + " values given";
        o.Count = static_cast<int>(o.Values.size());
    } else if (o.Simulate && !o.CountGiven) {
        o.Count = 10;
    }
    if (o.Address - 1 + o.Count * TypeWidth(o.Type) > 10000)
        return "address " + std::to_string(o.Address) + " + count runs past address 10000";
    return "";
}

} // namespace

int TypeWidth(TValueType type) {
    return type == TValueType::Float ? 2 : type == TValueType::Double ? 4 : 1;
}

bool IsBitArea(TArea area) {
    return area == AreaCoils || area == AreaDiscreteInputs;
}

const char* AreaName(TArea area) {
    switch (area) {
    case AreaCoils:
        return "coils";
    case AreaDiscreteInputs:
        return "discrete inputs";
    case AreaHoldingRegisters:
        return "holding registers";
    default:
        return "input registers";
    }
}

const char* TypeName(TValueType type) {
    for (const auto& t : Types)
        if (t.second == type) return t.first.c_str();
    return "?";
}

std::string ParsePollOptions(int argc, char** argv, tagPollOptions& o, bool& help) {
    help = false;
    bool positional = false; // after "--" every word is the target or a value
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--" && !positional) {
            positional = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            return "";
        }
        // After the target (or with --simulate) a negative number is a value to write.
        bool afterTarget = !o.Target.empty() || o.Simulate;
        bool negative = arg.size() > 1 && arg[0] == '-' &&
                        (std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.');
        bool isOption =
            !positional && arg.size() > 1 && arg[0] == '-' && !(negative && afterTarget);
        if (!isOption) {
            // The first plain word is the target, the rest are values to write.
            if (!afterTarget)
                o.Target = arg;
            else
                o.Values.push_back(arg);
            continue;
        }
        if (TakeFlag(arg, o)) continue;
        std::string complaint = TakeValue(arg, i + 1 < argc ? argv[i + 1] : "", o);
        if (complaint.rfind("unknown", 0) == 0) return complaint;
        if (i + 1 >= argc) return "option " + arg + " needs a value";
        if (!complaint.empty()) return complaint;
        ++i;
    }
    return Check(o);
}

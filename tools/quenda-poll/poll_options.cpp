#include "poll_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "serial_probe.h"
#include "values.h"

namespace {

bool ToInt(const std::string& text, int low, int high, int& out) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool ToReal(const std::string& text, double low, double high, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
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
// mbpoll's numbers (0 coils, 1 discrete inputs, 3 input registers, 4 holding registers)
// beside the words.
const std::map<std::string, TArea> Areas = {{"0", AreaCoils},
                                            {"coils", AreaCoils},
                                            {"coil", AreaCoils},
                                            {"1", AreaDiscreteInputs},
                                            {"discrete", AreaDiscreteInputs},
                                            {"discrete-inputs", AreaDiscreteInputs},
                                            {"4", AreaHoldingRegisters},
                                            {"holding", AreaHoldingRegisters},
                                            {"holding-registers", AreaHoldingRegisters},
                                            {"3", AreaInputRegisters},
                                            {"input", AreaInputRegisters},
                                            {"input-registers", AreaInputRegisters}};
const std::map<std::string, TValueType> Types = {
    {"uint16", TValueType::Uint16}, {"int16", TValueType::Int16}, {"hex", TValueType::Hex},
    {"int32", TValueType::Int32},   {"int", TValueType::Int32},   {"float", TValueType::Float},
    {"double", TValueType::Double}, {"bool", TValueType::Bool}};

// TYPE or TYPE,TYPE,...: the values' types in turn.
bool TakeTypes(const std::string& v, tagPollOptions& o) {
    std::vector<TValueType> types;
    size_t start = 0;
    // Bounded by the text: each turn consumes one comma-separated part.
    while (start <= v.size()) {
        size_t comma = std::min(v.find(',', start), v.size());
        TValueType type;
        if (!Lookup(Types, v.substr(start, comma - start), type)) return false;
        types.push_back(type);
        start = comma + 1;
    }
    o.Types = types;
    return o.TypeGiven = true;
}

// -t AREA[:TYPE], as mbpoll's -t 4:float.
bool TakeArea(const std::string& v, tagPollOptions& o) {
    size_t colon = v.find(':');
    if (!Lookup(Areas, v.substr(0, colon), o.Area)) return false;
    if (colon == std::string::npos) return true;
    return TakeTypes(v.substr(colon + 1), o);
}

// mbpoll's -o: seconds, 0.01 to 10; also the TCP connection's time-out there.
bool TakeSeconds(const std::string& v, tagPollOptions& o) {
    double seconds = 0;
    if (!ToReal(v, 0.01, 10, seconds)) return false;
    o.Timeout = static_cast<int>(std::lround(seconds * 1000));
    if (!o.ConnectTimeoutGiven) o.ConnectTimeout = o.Timeout;
    return true;
}

// The line and the transport; false when name is none of them (handled is then false).
bool TakeLineValue(const std::string& name, const std::string& v, tagPollOptions& o,
                   bool& handled) {
    handled = true;
    if (name == "-m" || name == "--transport") return Lookup(Transports, v, o.Transport);
    if (name == "-p" || name == "--port") return ToInt(v, 1, 65535, o.Port);
    if (name == "-b" || name == "--baud") return ToInt(v, 110, 921600, o.Baud);
    if (name == "-P" || name == "--parity") return Lookup(Parities, v, o.Parity);
    if (name == "-d" || name == "--data-bits") return ToInt(v, 7, 8, o.DataBits);
    if (name == "-s" || name == "--stop-bits") return ToInt(v, 1, 2, o.StopBits);
    if (name == "-o" || name == "--timeout") return TakeSeconds(v, o);
    if (name == "--timeout-ms") return ToInt(v, 1, 60000, o.Timeout);
    if (name == "-n" || name == "--attempts") return ToInt(v, 1, 100, o.Attempts);
    if (name == "--retry-delay") return ToInt(v, 0, 60000, o.RetryDelay);
    if (name == "--connect-timeout")
        return o.ConnectTimeoutGiven = ToInt(v, 1, 600000, o.ConnectTimeout);
    handled = false;
    return false;
}

// What is read or written, and how the run goes.
bool TakeRequestValue(const std::string& name, const std::string& v, tagPollOptions& o,
                      bool& handled) {
    handled = true;
    if (name == "-a" || name == "--slave") return ToInt(v, 0, 247, o.Slave);
    if (name == "-t" || name == "--area") return TakeArea(v, o);
    if (name == "-r" || name == "--address") return ToInt(v, 0, 10000, o.Address);
    if (name == "-c" || name == "--count") return o.CountGiven = ToInt(v, 1, 10000, o.Count);
    if (name == "-T" || name == "--type") return TakeTypes(v, o);
    if (name == "-l" || name == "-i" || name == "--interval")
        return ToInt(v, MinimumIntervalMs, 60000, o.Interval);
    if (name == "--duration") return ToReal(v, 1e-3, 1e7, o.Duration);
    handled = false;
    return false;
}

// mbpoll letters whose requests the library's API does not send.
std::string Unsupported(const std::string& name) {
    if (name == "-u")
        return "-u (report slave id, function 17) is not available: the library's API sends "
               "no such request";
    if (name == "-W")
        return "-W (function 16 for one register) is not available: the library writes one "
               "register with function 6";
    return "";
}

// What each option with a value takes, named when a value is refused.
struct tagWanted {
    const char* Short;
    const char* Long;
    const char* Text;
};
const tagWanted Wanted[] = {
    {"-m", "--transport", "tcp, rtu or ascii"},
    {"-p", "--port", "1..65535"},
    {"-b", "--baud", "110..921600"},
    {"-P", "--parity", "none, even, odd, mark or space"},
    {"-d", "--data-bits", "7 or 8"},
    {"-s", "--stop-bits", "1 or 2"},
    {"-o", "--timeout", "seconds, 0.01..10"},
    {"", "--timeout-ms", "1..60000 ms"},
    {"-n", "--attempts", "1..100"},
    {"", "--retry-delay", "0..60000 ms"},
    {"", "--connect-timeout", "1..600000 ms"},
    {"-a", "--slave", "0..247"},
    {"-t", "--area",
     "0 or coils, 1 or discrete, 3 or input, 4 or holding; :TYPE for registers, e.g. 4:float"},
    {"-r", "--address", "1..10000; -0 for 0-based references"},
    {"-c", "--count", "1..10000"},
    {"-T", "--type",
     "uint16, int16, hex, int32, float, double or bool, or a list such as "
     "uint16,float"},
    {"-l", "--interval", "10..60000 ms"},
    {"", "--duration", "seconds above 0"},
};

std::string WantedBy(const std::string& name) {
    if (name == "-i") return WantedBy("-l");
    for (const auto& w : Wanted)
        if (name == w.Short || name == w.Long) return w.Text;
    return "";
}

// mbpoll users may give a register in the 3xxxx/4xxxx numbering: say what it stands for.
std::string AreaNumberingHint(const std::string& name, const std::string& v) {
    int value = 0;
    if ((name != "-r" && name != "--address") || !ToInt(v, 30001, 49999, value) ||
        value % 10000 == 0)
        return "";
    return "; " + v + " in the " + std::to_string(value / 10000) + "xxxx numbering is -t " +
           std::to_string(value / 10000) + " -r " + std::to_string(value % 10000);
}

// An option that takes a value; "" when it was understood, else the complaint.
std::string TakeValue(const std::string& name, const std::string& v, tagPollOptions& o) {
    bool handled = false;
    bool ok = TakeLineValue(name, v, o, handled);
    if (!handled) ok = TakeRequestValue(name, v, o, handled);
    if (!handled) return "unknown option " + name;
    if (ok) return "";
    if ((name == "-a" || name == "-r") && v.find_first_of(",:") != std::string::npos)
        return "bad value for " + name + ": '" + v +
               "' (quenda-poll takes one slave and one first address, not a list)";
    return "bad value for " + name + ": '" + v + "' (" + WantedBy(name) +
           AreaNumberingHint(name, v) + ")";
}

bool TakeFlag(const std::string& name, tagPollOptions& o) {
    if (name == "-1" || name == "--once")
        o.Once = true;
    else if (name == "-0")
        o.ZeroBased = true;
    else if (name == "-B")
        o.BigEndian = true;
    else if (name == "-q" || name == "--quiet")
        o.Quiet = true;
    else if (name == "-V" || name == "--version")
        o.Version = true;
    else if (name == "--csv")
        o.Csv = true;
    else if (name == "--trace")
        o.Trace = true;
    else if (name == "--simulate")
        o.Simulate = true;
    else if (name == "--no-reconnect")
        o.Reconnect = false;
    else
        return false;
    return true;
}

std::string CheckType(tagPollOptions& o) {
    if (!o.TypeGiven) o.Types = {IsBitArea(o.Area) ? TValueType::Bool : TValueType::Uint16};
    for (TValueType type : o.Types)
        if (IsBitArea(o.Area) != (type == TValueType::Bool))
            return std::string("type ") + TypeName(type) + " does not fit the area " +
                   AreaName(o.Area) +
                   " (bool for coils and discrete inputs, uint16, int16, hex, int32, float or "
                   "double for registers)";
    return "";
}

std::string CheckAddress(tagPollOptions& o) {
    if (o.ZeroBased) ++o.Address; // the library counts from 1
    if (o.Address < 1 || o.Address > 10000)
        return "bad value for -r: '" + std::to_string(ShownAddress(o, o.Address)) + "' (" +
               (o.ZeroBased ? "0..9999 with -0)" : "1..10000; -0 for 0-based references)");
    int span = ValueOffset(o, o.Count);
    if (o.Address - 1 + span <= 10000) return "";
    return "address " + std::to_string(ShownAddress(o, o.Address)) + " + " +
           std::to_string(o.Count) + (o.Count == 1 ? " value (" : " values (") +
           std::to_string(span) + (IsBitArea(o.Area) ? " bits" : " registers") +
           ") runs past the last address " + std::to_string(ShownAddress(o, 10000)) +
           ": it would end at " + std::to_string(ShownAddress(o, o.Address + span - 1));
}

// "--simulate 127.0.0.1": the host would be taken for a value to write.
std::string CheckSimulateTarget(const tagPollOptions& o) {
    if (!o.Simulate || o.Values.empty() || IsValueOf(ValueType(o, 0), o.Values[0])) return "";
    return "--simulate takes no target: it polls the simulator it starts ('" + o.Values[0] +
           "' given)";
}

// A device path given without -m would be looked up as a host name.
std::string CheckTcpTarget(const tagPollOptions& o) {
    if (o.Transport != TTransport::Tcp || o.Simulate || !IsDevicePath(o.Target)) return "";
    return "'" + o.Target +
           "' is a device path, not a TCP host: for a serial line give -m rtu (or -m ascii)";
}

std::string CheckValues(tagPollOptions& o) {
    if (o.Values.empty()) {
        if (o.Simulate && !o.CountGiven) o.Count = 10;
        return "";
    }
    if (o.Area != AreaHoldingRegisters && o.Area != AreaCoils)
        return std::string("the area ") + AreaName(o.Area) + " cannot be written";
    if (o.CountGiven && o.Count != static_cast<int>(o.Values.size()))
        return "--count " + std::to_string(o.Count) + " differs from the " +
               std::to_string(o.Values.size()) + " values given";
    o.Count = static_cast<int>(o.Values.size());
    return "";
}

// Checks that the options fit together once all are read.
std::string Check(tagPollOptions& o) {
    if (o.Target.empty() && !o.Simulate)
        return o.Transport == TTransport::Tcp ? "no host given" : "no serial device given";
    std::string complaint = CheckTcpTarget(o);
    if (complaint.empty()) complaint = CheckType(o);
    if (complaint.empty()) complaint = CheckSimulateTarget(o);
    if (complaint.empty()) complaint = CheckValues(o);
    if (complaint.empty()) complaint = CheckAddress(o);
    return complaint;
}

// An argument that is a value to write or the target rather than an option.
bool IsPlainWord(const std::string& arg, bool afterTarget) {
    if (arg.size() < 2 || arg[0] != '-') return true;
    // After the target (or with --simulate) a negative number is a value to write.
    bool negative = std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.';
    return negative && afterTarget && arg != "-0" && arg != "-1";
}

} // namespace

int TypeWidth(TValueType type) {
    switch (type) {
    case TValueType::Int32:
    case TValueType::Float:
        return 2;
    case TValueType::Double:
        return 4;
    default:
        return 1;
    }
}

TValueType ValueType(const tagPollOptions& o, int i) {
    return o.Types[std::min(static_cast<size_t>(i), o.Types.size() - 1)];
}

int ValueOffset(const tagPollOptions& o, int i) {
    int listed = std::min(i, static_cast<int>(o.Types.size()) - 1), offset = 0;
    for (int k = 0; k < listed; ++k)
        offset += TypeWidth(o.Types[static_cast<size_t>(k)]);
    // Beyond the list every value has the last type.
    return offset + (i - listed) * TypeWidth(o.Types.back());
}

bool IsBitArea(TArea area) {
    return area == AreaCoils || area == AreaDiscreteInputs;
}

int ShownAddress(const tagPollOptions& o, int address) {
    return o.ZeroBased ? address - 1 : address;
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
    if (type == TValueType::Int32) return "int32";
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
        bool afterTarget = !o.Target.empty() || o.Simulate;
        if (positional || IsPlainWord(arg, afterTarget)) {
            // The first plain word is the target, the rest are values to write.
            if (afterTarget)
                o.Values.push_back(arg);
            else
                o.Target = arg;
            continue;
        }
        if (TakeFlag(arg, o)) continue;
        if (!Unsupported(arg).empty()) return Unsupported(arg);
        std::string complaint = TakeValue(arg, i + 1 < argc ? argv[i + 1] : "", o);
        if (complaint.rfind("unknown", 0) == 0) return complaint;
        if (i + 1 >= argc) return "option " + arg + " needs a value";
        if (!complaint.empty()) return complaint;
        ++i;
    }
    if (o.Version) return "";
    return Check(o);
}

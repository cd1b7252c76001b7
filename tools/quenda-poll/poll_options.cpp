/*
 * Turns the command line into a tagPollOptions that the rest of the program can use without
 * further range checks on the first address or the count. Parsing walks the arguments once and
 * stores each option as it comes, so checks that need several options wait until Check runs at the
 * end. Check calls its steps in a fixed order, because later ones use the types, string width and
 * count that earlier ones settle. Helpers at the end translate between value indexes, register
 * offsets and shown addresses. Failures travel as text, where an empty string means success.
 */
#include "poll_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

#include "serial_probe.h"
#include "values.h"

namespace {

// Accepts text only if all of it is a decimal number within low..high, and leaves out alone
// otherwise. "12x" fails because end stops at the x. The test for empty text is needed since
// strtol leaves end at the terminator there too. A number too big for long comes back as the
// largest long and fails the range test.
bool ToInt(const std::string& text, int low, int high, int& out) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Unlike ToInt this writes out even when it returns false, so a caller must look at the result
// first. "nan" is refused because it fails both comparisons.
bool ToReal(const std::string& text, double low, double high, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

// Matches the exact spelling, upper and lower case included, and leaves out unchanged when the
// name is not in the map.
template <typename T>
bool Lookup(const std::map<std::string, T>& names, const std::string& text, T& out) {
    auto it = names.find(text);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

// "enc": RTU frames encapsulated in TCP, as the other common tool names it.
const std::map<std::string, TTransport> Transports = {{"tcp", TTransport::Tcp},
                                                      {"rtu", TTransport::Rtu},
                                                      {"ascii", TTransport::Ascii},
                                                      {"enc", TTransport::Rtu}};
// These maps are the accepted spellings: several words may lead to one value, and a new spelling
// needs only an entry here, plus the text in Wanted that names the choices.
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
// "int" and "int32" share a value, which TypeName has to allow for when it searches this map
// backwards.
const std::map<std::string, TValueType> Types = {
    {"uint16", TValueType::Uint16}, {"int16", TValueType::Int16},   {"hex", TValueType::Hex},
    {"int32", TValueType::Int32},   {"int", TValueType::Int32},     {"uint32", TValueType::Uint32},
    {"int64", TValueType::Int64},   {"uint64", TValueType::Uint64}, {"float", TValueType::Float},
    {"double", TValueType::Double}, {"string", TValueType::String}, {"bool", TValueType::Bool}};
// --order: the byte orders device manuals name for a float whose bytes are A B C D.
const std::map<std::string, std::pair<bool, bool>> Orders = {{"CDAB", {false, false}},
                                                             {"ABCD", {true, false}},
                                                             {"BADC", {true, true}},
                                                             {"DCBA", {false, true}}};
// The numbers end up in IdentifyCode; TakeIdentifyLevel adds 4 for a single object.
const std::map<std::string, int> IdentifyLevels = {{"basic", 1}, {"regular", 2}, {"extended", 3}};

// TYPE or TYPE,TYPE,...: the values' types in turn.
bool TakeTypes(const std::string& v, tagPollOptions& o) {
    // Collected locally, so o.Types changes only when every part is a known type.
    std::vector<TValueType> types;
    size_t start = 0;
    // Bounded by the text: each turn consumes one comma-separated part.
    while (start <= v.size()) {
        // With no further comma, find gives npos and min turns it into the end of the text. For
        // "uint16,float" start goes 0, 7, 13 and the loop ends. The <= in the loop matters for
        // "uint16,": the empty last part is still looked up and refused.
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
    // Without a colon the substr takes the whole text. "4:" is refused, as TakeTypes looks up an
    // empty type name.
    if (!Lookup(Areas, v.substr(0, colon), o.Area)) return false;
    if (colon == std::string::npos) return true;
    return TakeTypes(v.substr(colon + 1), o);
}

// -a N or a list as mbpoll takes it: 1,2,5:9 (ranges in ascending order).
bool TakeSlaves(const std::string& v, tagPollOptions& o) {
    std::vector<int> slaves;
    size_t start = 0;
    // Bounded by the text: each turn consumes one comma-separated part.
    while (start <= v.size()) {
        size_t comma = std::min(v.find(',', start), v.size());
        std::string part = v.substr(start, comma - start);
        size_t colon = part.find(':');
        int first = 0, last = 0;
        // Each end of a range is checked on its own: in "5:9" the first is 5, and the second must
        // lie in 5..255, so "9:5" is refused. A part without a colon is a range of one.
        if (!ToInt(part.substr(0, colon), 0, 255, first)) return false;
        last = first;
        if (colon != std::string::npos && !ToInt(part.substr(colon + 1), first, 255, last))
            return false;
        for (int s = first; s <= last && slaves.size() < 256; ++s)
            slaves.push_back(s);
        start = comma + 1;
    }
    // A successful parse has at least one slave, so front() is valid. Slave mirrors the first
    // entry for the requests that go to one slave. Repeated numbers are kept, so "1,1" asks slave
    // 1 twice.
    o.Slaves = slaves;
    o.Slave = slaves.front();
    return o.SlavesGiven = true;
}

// Sets both switches at once, whereas -B and --byte-swap each set one, so the last option wins per
// switch: --order CDAB followed by -B ends as ABCD.
bool TakeOrder(const std::string& v, tagPollOptions& o) {
    std::pair<bool, bool> order;
    if (!Lookup(Orders, v, order)) return false;
    o.BigEndian = order.first;
    o.ByteSwap = order.second;
    return true;
}

// basic, regular, extended, or the number of one object.
bool TakeIdentifyLevel(const std::string& v, tagPollOptions& o) {
    o.Request = TRequest::Identify;
    // Words are tried first; anything else must be an object number. Base 0 lets strtol accept
    // hex, so 0x80 and 128 name the same object.
    if (Lookup(IdentifyLevels, v, o.IdentifyCode)) return true;
    long object = 0;
    char* end = nullptr;
    object = std::strtol(v.c_str(), &end, 0);
    if (v.empty() || *end != '\0' || object < 0 || object > 255) return false;
    o.IdentifyCode = 4;
    o.IdentifyObject = static_cast<int>(object);
    return true;
}

// AND,OR: the two masks, each 0..65535 in decimal or hex.
bool TakeMasks(const std::string& v, tagPollOptions& o) {
    // Splits at the first comma only. In "1,2,3" the second mask would be "2,3", where strtol
    // stops at the comma, so the text is refused.
    size_t comma = v.find(',');
    if (comma == std::string::npos) return false;
    char* end = nullptr;
    std::string andText = v.substr(0, comma), orText = v.substr(comma + 1);
    long andMask = std::strtol(andText.c_str(), &end, 0);
    if (andText.empty() || *end != '\0') return false;
    long orMask = std::strtol(orText.c_str(), &end, 0);
    if (orText.empty() || *end != '\0') return false;
    if (andMask < 0 || andMask > 65535 || orMask < 0 || orMask > 65535) return false;
    // Stored only after both masks have passed, together with the request kind.
    o.AndMask = static_cast<int>(andMask);
    o.OrMask = static_cast<int>(orMask);
    o.Request = TRequest::MaskWrite;
    return true;
}

// mbpoll's -o: seconds, 0.01 to 10; also the TCP connection's time-out there.
bool TakeSeconds(const std::string& v, tagPollOptions& o) {
    double seconds = 0;
    if (!ToReal(v, 0.01, 10, seconds)) return false;
    // Rounded rather than cut, because a decimal fraction times 1000 can land just below the whole
    // millisecond. 0.5 becomes 500.
    o.Timeout = static_cast<int>(std::lround(seconds * 1000));
    // An explicit --connect-timeout holds wherever it stands: given earlier it blocks this line,
    // given later it overwrites the result. --timeout-ms leaves the connection's time-out alone.
    if (!o.ConnectTimeoutGiven) o.ConnectTimeout = o.Timeout;
    return true;
}

// The line and the transport; false when name is none of them (handled is then false).
bool TakeLineValue(const std::string& name, const std::string& v, tagPollOptions& o,
                   bool& handled) {
    // Two results are needed: handled says whether the name belongs to this group, the return
    // value whether its text was good. TakeValue goes on to the next group only when handled is
    // false.
    handled = true;
    if (name == "-m" || name == "--transport") {
        // "enc" and "rtu" give the same transport, so this flag is what tells them apart. It is
        // assigned on each -m, so a later -m rtu clears it, though CheckGateway may set it again
        // for a host.
        o.Gateway = v == "enc";
        return Lookup(Transports, v, o.Transport);
    }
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
    if (name == "-a" || name == "--slave") return TakeSlaves(v, o);
    if (name == "-t" || name == "--area") return TakeArea(v, o);
    // Both 0 and 65535 pass here because -0 may still follow; CheckAddress applies the exact range
    // once all options are known.
    if (name == "-r" || name == "--address") return ToInt(v, 0, 65535, o.Address);
    if (name == "-c" || name == "--count") return o.CountGiven = ToInt(v, 1, 10000, o.Count);
    if (name == "-T" || name == "--type") return TakeTypes(v, o);
    if (name == "-l" || name == "-i" || name == "--interval")
        return ToInt(v, MinimumIntervalMs, 60000, o.Interval);
    if (name == "--duration") return ToReal(v, 1e-3, 1e7, o.Duration);
    if (name == "--order") return TakeOrder(v, o);
    if (name == "--skip") return ToInt(v, 0, 1000, o.Skip);
    if (name == "--in-flight") return ToInt(v, 1, 16, o.InFlight);
    if (name == "--identify-level") return TakeIdentifyLevel(v, o);
    if (name == "--mask-write") return TakeMasks(v, o);
    if (name == "--read-write") {
        // The values to write are not part of this option: they come as plain words after the
        // target, and CheckRequest insists on them.
        o.Request = TRequest::ReadWrite;
        return ToInt(v, 0, 65535, o.WriteAddress);
    }
    handled = false;
    return false;
}

// mbpoll letters whose requests the library's API does not send.
std::string Unsupported(const std::string& name) {
    if (name == "-W")
        return "-W (function 16 for one register) is not available: the library writes one "
               "register with function 6";
    return "";
}

// What each option with a value takes, named when a value is refused.
struct tagWanted {
    // Empty for an option that has only a long name. No argument matches it by accident, since
    // IsPlainWord claims an empty argument before it can be taken for an option.
    const char* Short;
    const char* Long;
    const char* Text;
};
// These texts only feed the complaint. The limits themselves stand in TakeLineValue and
// TakeRequestValue, so a changed range has to be changed in both places.
const tagWanted Wanted[] = {
    {"-m", "--transport", "tcp, rtu, ascii or enc"},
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
    {"-a", "--slave", "0..255, or a list such as 1,2,5:9"},
    {"-t", "--area",
     "0 or coils, 1 or discrete, 3 or input, 4 or holding; :TYPE for registers, e.g. 4:float"},
    {"-r", "--address", "1..65535; -0 for 0-based references"},
    {"-c", "--count", "1..10000"},
    {"-T", "--type",
     "uint16, int16, hex, int32, uint32, int64, uint64, float, double, string or bool, or a "
     "list such as uint16,float"},
    {"-l", "--interval", "10..60000 ms"},
    {"", "--duration", "seconds above 0"},
    {"", "--order", "ABCD, CDAB, BADC or DCBA"},
    {"", "--skip", "0..1000 cycles"},
    {"", "--in-flight", "1..16 blocks"},
    {"", "--identify-level", "basic, regular, extended or an object id 0..255"},
    {"", "--mask-write", "AND,OR, each 0..65535 or 0x0000..0xFFFF"},
    {"", "--read-write", "the first register written, 1..65535"},
};

std::string WantedBy(const std::string& name) {
    // -i is a second short name for --interval and has no row of its own, so it borrows that of
    // -l.
    if (name == "-i") return WantedBy("-l");
    for (const auto& w : Wanted)
        if (name == w.Short || name == w.Long) return w.Text;
    return "";
}

// An option that takes a value; "" when it was understood, else the complaint.
std::string TakeValue(const std::string& name, const std::string& v, tagPollOptions& o) {
    // ok means something only once one of the two groups has claimed the name, so handled is
    // tested first. ParsePollOptions recognises an unknown option by the first word of this
    // complaint; rewording it would break that test.
    bool handled = false;
    bool ok = TakeLineValue(name, v, o, handled);
    if (!handled) ok = TakeRequestValue(name, v, o, handled);
    if (!handled) return "unknown option " + name;
    if (ok) return "";
    if (name == "-r" && v.find_first_of(",:") != std::string::npos)
        return "bad value for -r: '" + v + "' (quenda-poll takes one first address, not a list)";
    return "bad value for " + name + ": '" + v + "' (" + WantedBy(name) + ")";
}

// Returns false for a name it does not know, so the caller can go on to the options with a value.
// The flags that choose a request overwrite each other, and the last one on the line counts.
bool TakeFlag(const std::string& name, tagPollOptions& o) {
    if (name == "-1" || name == "--once")
        o.Once = true;
    else if (name == "-0")
        o.ZeroBased = true;
    else if (name == "-B")
        o.BigEndian = true;
    else if (name == "--byte-swap")
        o.ByteSwap = true;
    else if (name == "-u" || name == "--report-slave-id")
        o.Request = TRequest::ReportSlaveId;
    else if (name == "--identify")
        o.Request = TRequest::Identify;
    else if (name == "--rs485")
        o.Rs485 = true;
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

// Supplies the default type once the area is final, and so leaves o.Types with at least one entry.
// ValueType, ValueOffset and CheckString rely on that.
std::string CheckType(tagPollOptions& o) {
    if (!o.TypeGiven) o.Types = {IsBitArea(o.Area) ? TValueType::Bool : TValueType::Uint16};
    for (TValueType type : o.Types)
        if (IsBitArea(o.Area) != (type == TValueType::Bool))
            return std::string("type ") + TypeName(type) + " does not fit the area " +
                   AreaName(o.Area) +
                   " (bool for coils and discrete inputs, uint16, int16, hex, int32, uint32, "
                   "int64, uint64, float, double or string for registers)";
    bool text = std::find(o.Types.begin(), o.Types.end(), TValueType::String) != o.Types.end();
    // The width of a string comes from the single StringRegisters, and -c is spent on it, so it
    // cannot share a list with other types.
    if (text && o.Types.size() > 1)
        return "the type string is one value of -c registers: give it alone, not in a list";
    return "";
}

// A string is one value: -c counts its registers (two characters each), and a text to
// write takes as many as it needs when -c is not given.
std::string CheckString(tagPollOptions& o) {
    if (o.Types.front() != TValueType::String) return "";
    if (o.Values.size() > 1)
        return "the type string takes one text to write (" + std::to_string(o.Values.size()) +
               " given: put it in quotes)";
    // Rounds up to whole registers: "HELLO" has 5 characters and needs (5 + 1) / 2 = 3. With no
    // text to write, one register is the least.
    int needed = o.Values.empty() ? 1 : static_cast<int>(o.Values[0].size() + 1) / 2;
    if (o.CountGiven && o.Count < needed)
        return "'" + o.Values[0] + "' needs " + std::to_string(needed) + " registers, -c gives " +
               std::to_string(o.Count);
    // An empty text needs 0 registers by the formula above but still gets one.
    o.StringRegisters = o.CountGiven ? o.Count : std::max(needed, 1);
    // From here the string is one value whose width lies in StringRegisters. "HELLO" with -c 4
    // becomes Count 1 and width 4, which lets CheckValues match Count against the single text.
    // Marking the count as given also keeps --simulate from replacing it with 10.
    o.Count = 1;
    o.CountGiven = true;
    return "";
}

// The whole address range of the wire (QUENDA_OPTION_WIDE_ADDRESSES): 1..65535, or 0..65534
// with -0.
constexpr int LastAddress = 65535;

std::string CheckAddress(tagPollOptions& o) {
    // This changes the option in place, so it must run exactly once. Code after it sees 1-based
    // addresses and uses ShownAddress to print them as the user typed them.
    if (o.ZeroBased) ++o.Address; // the library counts from 1
    if (o.Address < 1 || o.Address > LastAddress)
        return "bad value for -r: '" + std::to_string(ShownAddress(o, o.Address)) + "' (" +
               (o.ZeroBased ? "0..65534 with -0)" : "1..65535; -0 for 0-based references)");
    // Needs the final types, count and string width, which is why Check runs this last. At address
    // 65530 three floats use 6 registers and end exactly at 65535; four would end at 65537 and are
    // refused.
    int span = ValueOffset(o, o.Count);
    if (o.Address - 1 + span <= LastAddress) return "";
    return "address " + std::to_string(ShownAddress(o, o.Address)) + " + " +
           std::to_string(o.Count) + (o.Count == 1 ? " value (" : " values (") +
           std::to_string(span) + (IsBitArea(o.Area) ? " bits" : " registers") +
           ") runs past the last address " + std::to_string(ShownAddress(o, LastAddress)) +
           ": it would end at " + std::to_string(ShownAddress(o, o.Address + span - 1));
}

// -m rtu or ascii with a host rather than a device: serial frames through a gateway.
std::string CheckGateway(tagPollOptions& o) {
    int number = 0;
    // A bare port number counts as a device as well; the number itself is not needed here.
    bool device = IsDevicePath(o.Target) || IsPortNumber(o.Target, number);
    // Must come before the two tests below: the first looks at Gateway directly, the second
    // through IsTcpLine.
    if (o.Transport != TTransport::Tcp && !o.Target.empty() && !device) o.Gateway = true;
    if (o.Gateway && device)
        return "-m enc sends RTU frames over TCP: give a host, not the serial device '" + o.Target +
               "' (for a serial line give -m rtu)";
    if (o.Rs485 && IsTcpLine(o)) return "--rs485 is for a serial line, not a TCP host";
    return "";
}

// Unit ids up to 255 on Modbus TCP (QUENDA_OPTION_WIDE_ADDRESSES); a serial bus has 247.
std::string CheckSlaves(const tagPollOptions& o) {
    // The framing decides, not the line: RTU through a TCP gateway is still limited to 247.
    int last = o.Transport == TTransport::Tcp ? 255 : 247;
    for (int slave : o.Slaves)
        if (slave > last)
            return "bad value for -a: '" + std::to_string(slave) + "' (" +
                   (last == 255 ? "0..255)" : "0..247 with serial framing)");
    bool reads = o.Values.empty() && o.Request == TRequest::Values;
    if (o.Slaves.size() > 1 && !reads)
        return "a list of slaves is for reading: give one slave to write or to ask";
    return "";
}

// The requests beyond reads and writes: registers for mask write and read/write, one
// value list for the latter, none for the others.
std::string CheckRequest(tagPollOptions& o) {
    bool registers = o.Area == AreaHoldingRegisters;
    switch (o.Request) {
    case TRequest::Values:
        return "";
    case TRequest::MaskWrite:
    case TRequest::ReadWrite:
        // Both requests work on registers the slave lets a master change, so the area must be the
        // holding registers.
        if (!registers) return "--mask-write and --read-write are for holding registers (-t 4)";
        if (o.Request == TRequest::ReadWrite && o.Values.empty())
            return "--read-write needs the values to write after the target";
        if (o.Request == TRequest::MaskWrite && !o.Values.empty())
            return "--mask-write takes no values: the masks say what changes";
        break;
    default:
        if (!o.Values.empty()) return "-u and --identify take no values to write";
    }
    // Shifts the second address to the 1-based form as CheckAddress does for the first, and only
    // for the request that uses it.
    if (o.ZeroBased && o.Request == TRequest::ReadWrite) ++o.WriteAddress;
    if (o.Request == TRequest::ReadWrite && (o.WriteAddress < 1 || o.WriteAddress > LastAddress))
        return "bad value for --read-write: '" + std::to_string(ShownAddress(o, o.WriteAddress)) +
               "' (" + (o.ZeroBased ? "0..65534 with -0)" : "1..65535)");
    return "";
}

// "--simulate 127.0.0.1": the host would be taken for a value to write.
std::string CheckSimulateTarget(const tagPollOptions& o) {
    // After --simulate each plain word is stored as a value, so a host lands in Values[0]. It is
    // caught by not parsing as the first value's type, which needs the types CheckType has
    // settled.
    if (!o.Simulate || o.Values.empty() || IsValueOf(o, ValueType(o, 0), o.Values[0])) return "";
    return "--simulate takes no target: it polls the simulator it starts ('" + o.Values[0] +
           "' given)";
}

// A device path given without -m would be looked up as a host name.
std::string CheckTcpTarget(const tagPollOptions& o) {
    // With -m tcp a device path would otherwise go on as a host; the other transports are sorted
    // out by CheckGateway.
    if (o.Transport != TTransport::Tcp || o.Simulate || !IsDevicePath(o.Target)) return "";
    return "'" + o.Target +
           "' is a device path, not a TCP host: for a serial line give -m rtu (or -m ascii)";
}

std::string CheckValues(tagPollOptions& o) {
    // Count therefore keeps the number of values to read, independent of how many are written.
    if (o.Request == TRequest::ReadWrite) return ""; // the values go to --read-write's address
    if (o.Values.empty()) {
        if (o.Simulate && !o.CountGiven) o.Count = 10;
        return "";
    }
    if (o.Area != AreaHoldingRegisters && o.Area != AreaCoils)
        return std::string("the area ") + AreaName(o.Area) + " cannot be written";
    // For a write -c is redundant and must agree: -c 3 with two values is refused. For a string
    // CheckString has already turned the register count into 1, so it has to run first.
    if (o.CountGiven && o.Count != static_cast<int>(o.Values.size()))
        return "--count " + std::to_string(o.Count) + " differs from the " +
               std::to_string(o.Values.size()) + " values given";
    o.Count = static_cast<int>(o.Values.size());
    return "";
}

// Checks that the options fit together once all are read.
std::string Check(tagPollOptions& o) {
    // Tells host and device apart before CheckGateway has run; that works because -m enc has set
    // Gateway during parsing.
    if (o.Target.empty() && !o.Simulate)
        return IsTcpLine(o) ? "no host given" : "no serial device given";
    // The first complaint ends the checks. The order carries results forward: CheckType fills the
    // types that CheckSimulateTarget and CheckString read, CheckString prepares the count for
    // CheckValues, and CheckAddress adds up the final widths.
    std::string complaint = CheckTcpTarget(o);
    if (complaint.empty()) complaint = CheckGateway(o);
    if (complaint.empty()) complaint = CheckType(o);
    if (complaint.empty()) complaint = CheckSlaves(o);
    if (complaint.empty()) complaint = CheckSimulateTarget(o);
    if (complaint.empty()) complaint = CheckRequest(o);
    if (complaint.empty()) complaint = CheckString(o);
    if (complaint.empty()) complaint = CheckValues(o);
    if (complaint.empty()) complaint = CheckAddress(o);
    return complaint;
}

// An argument that is a value to write or the target rather than an option.
bool IsPlainWord(const std::string& arg, bool afterTarget) {
    // An empty argument or a lone "-" is a plain word too.
    if (arg.size() < 2 || arg[0] != '-') return true;
    // After the target (or with --simulate) a negative number is a value to write.
    bool negative = std::isdigit(static_cast<unsigned char>(arg[1])) || arg[1] == '.';
    // -0 and -1 remain flags even after the target, so writing minus one takes "--" before it. -5,
    // -0.5 and -.5 are values there; before the target they are treated as options.
    return negative && afterTarget && arg != "-0" && arg != "-1";
}

} // namespace

// Width in registers, or in bits for a bool, which falls under the default of 1. For a string it
// is valid only after CheckString has set StringRegisters.
int TypeWidth(const tagPollOptions& o, TValueType type) {
    switch (type) {
    case TValueType::Int32:
    case TValueType::Uint32:
    case TValueType::Float:
        return 2;
    case TValueType::Int64:
    case TValueType::Uint64:
    case TValueType::Double:
        return 4;
    case TValueType::String:
        return o.StringRegisters;
    default:
        return 1;
    }
}

// Values past the end of the list take its last type: with uint16,float the values 1, 2, 3 and so
// on are floats. The list must not be empty, or size() - 1 would wrap around.
TValueType ValueType(const tagPollOptions& o, int i) {
    return o.Types[std::min(static_cast<size_t>(i), o.Types.size() - 1)];
}

// Gives where value i starts, counted from the first address; with i equal to Count it is the
// total length. For uint16,float the starts are 0, 1, 3, 5: at i = 3, listed is 1, the uint16 adds
// 1 and the two floats before it add 4.
int ValueOffset(const tagPollOptions& o, int i) {
    int listed = std::min(i, static_cast<int>(o.Types.size()) - 1), offset = 0;
    for (int k = 0; k < listed; ++k)
        offset += TypeWidth(o, o.Types[static_cast<size_t>(k)]);
    // Beyond the list every value has the last type.
    return offset + (i - listed) * TypeWidth(o, o.Types.back());
}

bool IsBitArea(TArea area) {
    return area == AreaCoils || area == AreaDiscreteInputs;
}

// Leaves number untouched when the target is anything but a whole number from 1 to 256.
bool IsPortNumber(const std::string& target, int& number) {
    return ToInt(target, 1, 256, number);
}

bool IsTcpLine(const tagPollOptions& o) {
    return o.Transport == TTransport::Tcp || o.Gateway;
}

// Undoes the shift of CheckAddress, so it expects a 1-based address: with -0, 1 is shown as 0.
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
    // The map is sorted by name, so the search below would reach "int" before "int32" and return
    // the short form.
    if (type == TValueType::Int32) return "int32";
    // The pointer leads into a map that lives as long as the program, so callers may keep it.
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
            // Help returns at once: later arguments are not looked at and Check does not run.
            help = true;
            return "";
        }
        // With --simulate there is no target to wait for, so once that flag has been seen the
        // first plain word is already a value.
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
        // Called even when no argument follows, with an empty text, so that a misspelt last option
        // is reported as unknown rather than as lacking a value. That is why the unknown case is
        // tested first and the missing value before any other complaint.
        std::string complaint = TakeValue(arg, i + 1 < argc ? argv[i + 1] : "", o);
        if (complaint.rfind("unknown", 0) == 0) return complaint;
        if (i + 1 >= argc) return "option " + arg + " needs a value";
        if (!complaint.empty()) return complaint;
        // Steps over the value just used, which would otherwise be read as an argument of its own.
        ++i;
    }
    // Asking for the version needs no target, so the checks are skipped.
    if (o.Version) return "";
    return Check(o);
}

#include "sim_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

bool ParseTcpFraming(const std::string& text, TSimFraming& out) {
    static const std::pair<const char*, TSimFraming> Names[] = {
        {"tcp", TSimFraming::Tcp}, {"rtu", TSimFraming::Rtu}, {"ascii", TSimFraming::Ascii}};
    for (const auto& n : Names)
        if (text == n.first) {
            out = n.second;
            return true;
        }
    return false;
}

bool ParseParity(const std::string& text, char& out) {
    static const char* const Names[][2] = {
        {"none", "N"}, {"even", "E"}, {"odd", "O"}, {"mark", "M"}, {"space", "S"}};
    for (const auto& n : Names)
        if (text == n[0] || text == n[1]) {
            out = n[1][0];
            return true;
        }
    return false;
}

// MS or MS:JITTER.
std::string ParseDelay(const std::string& v, tagSimFaults& f) {
    size_t colon = v.find(':');
    bool ok = ToInt(v.substr(0, colon), 0, 60000, f.DelayMs) &&
              (colon == std::string::npos || ToInt(v.substr(colon + 1), 0, 60000, f.JitterMs));
    return ok ? "" : "--delay takes MS or MS:JITTER, each 0..60000 ms, not '" + v + "'";
}

// CODE or CODE@FIRST:LAST (1-based addresses).
std::string ParseException(const std::string& v, tagSimFaults& f) {
    size_t at = v.find('@');
    if (!ToInt(v.substr(0, at), 1, 255, f.Exception))
        return "--exception takes a code 1..255 (e.g. 2 illegal data address), not '" + v + "'";
    if (at == std::string::npos) return "";
    std::string range = v.substr(at + 1);
    size_t colon = range.find(':');
    bool ok = ToInt(range.substr(0, colon), 1, 65536, f.ExceptionFirst);
    f.ExceptionLast = f.ExceptionFirst;
    if (ok && colon != std::string::npos)
        ok = ToInt(range.substr(colon + 1), f.ExceptionFirst, 65536, f.ExceptionLast);
    return ok ? ""
              : "--exception CODE@FIRST:LAST takes addresses 1..65536, FIRST <= LAST, not '" + v +
                    "'";
}

std::string Probability(const std::string& name, const std::string& v, double& out) {
    return ToReal(v, 0, 1, out) ? "" : name + " takes a probability 0..1, not '" + v + "'";
}

std::string Bad(const std::string& name, const std::string& v, const char* wanted) {
    return "bad value for " + name + ": '" + v + "' (" + wanted + ")";
}

// One option with its value; "" or the reason it was refused.
std::string TakeValue(const std::string& name, const std::string& v, tagSimOptions& o) {
    if (name == "--host") {
        o.Host = v;
    } else if (name == "--port") {
        if (!ToInt(v, 0, 65535, o.Port)) return Bad(name, v, "0..65535");
    } else if (name == "--tcp-framing") {
        if (!ParseTcpFraming(v, o.TcpFraming)) return Bad(name, v, "tcp, rtu or ascii");
    } else if (name == "--device") {
        o.Device = v;
    } else if (name == "--baud") {
        if (!ToInt(v, 50, 4000000, o.Baud)) return Bad(name, v, "50..4000000");
    } else if (name == "--parity") {
        if (!ParseParity(v, o.Parity)) return Bad(name, v, "none, even, odd, mark or space");
    } else if (name == "--data-bits") {
        if (!ToInt(v, 5, 8, o.DataBits)) return Bad(name, v, "5..8");
    } else if (name == "--stop-bits") {
        if (!ToInt(v, 1, 2, o.StopBits)) return Bad(name, v, "1 or 2");
    } else if (name == "--slave") {
        std::string error;
        o.SlaveText = v;
        if (!ParseSlaveList(v, o.Slaves, error)) return error;
    } else if (name == "--duration") {
        if (!ToReal(v, 1e-3, 1e7, o.Duration)) return Bad(name, v, "seconds above 0");
    } else if (name == "--delay") {
        return ParseDelay(v, o.Faults);
    } else if (name == "--drop") {
        return Probability(name, v, o.Faults.Drop);
    } else if (name == "--corrupt") {
        return Probability(name, v, o.Faults.Corrupt);
    } else if (name == "--exception") {
        return ParseException(v, o.Faults);
    } else if (name == "--memory") {
        o.MemoryFile = v;
    } else if (name == "--vendor") {
        return SetSimObject(0, name, v, o.Identity);
    } else if (name == "--product-code") {
        return SetSimObject(1, name, v, o.Identity);
    } else if (name == "--revision") {
        return SetSimObject(2, name, v, o.Identity);
    } else if (name == "--object") {
        return ParseSimObject(v, o.Identity);
    } else {
        return "unknown option " + name;
    }
    return "";
}

bool TakeFlag(const std::string& name, tagSimOptions& o) {
    if (name == "--tcp")
        o.Framing = TSimFraming::Tcp;
    else if (name == "--rtu")
        o.Framing = TSimFraming::Rtu;
    else if (name == "--ascii")
        o.Framing = TSimFraming::Ascii;
    else if (name == "--static")
        o.Static = true;
    else if (name == "--log")
        o.Log = true;
    else
        return false;
    return true;
}

} // namespace

bool ParseSlaveList(const std::string& text, std::vector<int>& slaves, std::string& error) {
    slaves.clear();
    size_t start = 0;
    // Bounded by the text: each turn consumes one comma-separated part.
    while (start <= text.size()) {
        size_t comma = std::min(text.find(',', start), text.size());
        std::string part = text.substr(start, comma - start);
        size_t colon = part.find(':');
        int first = 0, last = 0;
        bool ok = ToInt(part.substr(0, colon), 1, 247, first);
        last = first;
        if (ok && colon != std::string::npos) ok = ToInt(part.substr(colon + 1), first, 247, last);
        if (!ok) {
            error = "bad slave list '" + text + "': '" + part +
                    "' is no id 1..247 or range FIRST:LAST (e.g. 1,2,5:9)";
            return false;
        }
        for (int id = first; id <= last; ++id)
            if (std::find(slaves.begin(), slaves.end(), id) == slaves.end()) slaves.push_back(id);
        start = comma + 1;
    }
    return true;
}

bool ParseSimOptions(int argc, char** argv, tagSimOptions& options, std::string& error,
                     bool& help) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            help = true;
            return false;
        }
        if (TakeFlag(name, options)) continue;
        if (name.rfind("--", 0) != 0) {
            error = "unexpected argument '" + name + "' (every option begins with --)";
            return false;
        }
        if (i + 1 >= argc) {
            error = TakeValue(name, "", options).rfind("unknown", 0) == 0
                        ? "unknown option " + name
                        : "option " + name + " needs a value";
            return false;
        }
        error = TakeValue(name, argv[i + 1], options);
        if (!error.empty()) return false;
        ++i;
    }
    return true;
}

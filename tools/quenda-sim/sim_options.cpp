#include "sim_options.h"

#include <cstdlib>
#include <cstring>

namespace {

bool ToInt(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool ToSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out > 0 && out < 1e7;
}

bool ParseParity(const std::string& text, char& out) {
    if (text == "none" || text == "N")
        out = 'N';
    else if (text == "even" || text == "E")
        out = 'E';
    else if (text == "odd" || text == "O")
        out = 'O';
    else
        return false;
    return true;
}

// One option with its value; false when the value is bad.
bool TakeValue(const std::string& name, const char* value, tagSimOptions& o) {
    if (name == "--host")
        o.Host = value;
    else if (name == "--port")
        return ToInt(value, 0, 65535, o.Port);
    else if (name == "--device")
        o.Device = value;
    else if (name == "--baud")
        return ToInt(value, 50, 4000000, o.Baud);
    else if (name == "--parity")
        return ParseParity(value, o.Parity);
    else if (name == "--data-bits")
        return ToInt(value, 5, 8, o.DataBits);
    else if (name == "--stop-bits")
        return ToInt(value, 1, 2, o.StopBits);
    else if (name == "--slave")
        return ToInt(value, 1, 247, o.Slave);
    else if (name == "--duration")
        return ToSeconds(value, o.Duration);
    else
        return false;
    return true;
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
        if (i + 1 >= argc) {
            error = "unknown option or missing value: " + name;
            return false;
        }
        if (!TakeValue(name, argv[i + 1], options)) {
            error = "bad option or value: " + name + " " + argv[i + 1];
            return false;
        }
        ++i;
    }
    return true;
}

const char* SimUsage() {
    return R"(usage: quenda-sim [--tcp | --rtu | --ascii] [options]

A simulated Modbus slave for trying QUENDA hosts without hardware. It serves 10000 coils,
discrete inputs, holding registers and input registers with function codes 1-6, 8
(sub-functions 0 and 2), 15, 16, 17 and 22, and answers any other request with an
exception response (illegal function, illegal data address, illegal data value).

  --tcp               Modbus TCP (the default)
  --host ADDRESS      address to listen on (default 127.0.0.1)
  --port N            TCP port (default 5020); 0 picks a free port, printed at start
  --rtu, --ascii      serial framing, on --device or on a pseudo-terminal it creates
  --device PATH       serial device to serve on; without it the path of a new
                      pseudo-terminal is printed (open that path from the master)
  --baud N            serial speed (default 19200)
  --parity P          none, even or odd (default none)
  --data-bits N       5..8 (default 8)
  --stop-bits N       1 or 2 (default 1)
  --slave N           slave (unit) address it answers, 1..247 (default 1); requests for
                      any other address get no answer, as on a real bus
  --static            keep memory still (no moving values), for tests
  --log               print every request and answer frame as hex
  --duration SECONDS  stop after this time (default: run until SIGINT or SIGTERM)

Memory (1-based addresses as QUENDA uses them):
  holding register a = a, input register a = 10000 + a, coil a on when a is a multiple
  of 3, discrete input a on when a is odd; except in both register areas:
  1 a counter (ten steps a second), 2-3 a float sine (period 10 s, amplitude 100),
  11-12 the float 3.14159274, 13-16 the double 2.718281828459045, each with its least
  significant word at the lowest address; coils 1-8 a walking bit and discrete inputs 1-8
  toggling once a second. With --static, registers 1-3 stay 0 and bits 1-8 keep the
  pattern.

Examples:
  quenda-sim --port 0
  quenda-sim --rtu
  quenda-sim --ascii --device /dev/ttyUSB0 --baud 9600 --parity even --slave 17
)";
}

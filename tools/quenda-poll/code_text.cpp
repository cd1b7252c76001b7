#include "code_text.h"

#include <cstring>

namespace {

// Words for ExecuteRequest's codes 101..139 (the check that failed), without 120.
const char* RequestWords(int code) {
    switch (code) {
    case 101:
        return "slave address outside 0..247";
    case 102:
        return "function code outside 1..24";
    case 103:
        return "read address outside 1..10000";
    case 104:
        return "read quantity below 1";
    case 105:
        return "coil address outside 1..10000";
    case 106:
        return "single coil data not 2 bytes";
    case 107:
        return "single coil value neither on (FF 00) nor off (00 00)";
    case 108:
        return "register address outside 1..10000";
    case 109:
        return "single register data not 2 bytes (no register to write?)";
    case 110:
        return "diagnostics sub-function neither 0 nor 2";
    case 111:
        return "diagnostics data not 2 bytes";
    case 112:
        return "coils address outside 1..10000";
    case 113:
        return "coil data does not match the byte count (too many coils: 2033 or more)";
    case 114:
        return "registers address outside 1..10000";
    case 115:
        return "register data does not match the byte count (too many registers: 128 or more)";
    case 116:
        return "mask write address outside 1..10000";
    case 117:
        return "mask write data not 4 bytes";
    case 118:
        return "serial framing neither ASCII nor RTU";
    case 119:
        return "the request could not be sent (line closed or send failed)";
    case 121:
        return "answer shorter than 4 bytes";
    case 122:
        return "answer from another slave address";
    case 123:
        return "answer with another function code";
    case 124:
        return "answer with byte count 0";
    case 125:
        return "answer length does not match its byte count";
    case 127:
        return "write answer shorter than 6 bytes";
    case 128:
        return "write answer echoes another address";
    case 129:
        return "write answer echoes another value";
    case 131:
        return "diagnostics answer shorter than 6 bytes";
    case 132:
        return "diagnostics answer echoes another sub-function";
    case 133:
        return "diagnostics answer echoes other data";
    case 135:
        return "write answer shorter than 6 bytes";
    case 136:
        return "write answer echoes another address or quantity";
    case 137:
        return "mask write answer shorter than 8 bytes";
    case 138:
        return "mask write answer echoes another address";
    case 139:
        return "mask write answer echoes other masks";
    default:
        return nullptr;
    }
}

std::string Request(int code, const tagCodeContext& c) {
    if (code == 120)
        return "no valid answer from slave " + std::to_string(c.Slave) + " within " +
               std::to_string(c.Timeout) + " ms after " + std::to_string(c.Attempts) +
               (c.Attempts == 1 ? " attempt" : " attempts") +
               " (time-out, exception or malformed answer)";
    const char* words = RequestWords(code);
    return words ? words : "unknown request error " + std::to_string(code);
}

const char* DirectName(int base) {
    switch (base) {
    case 4000:
        return "read holding registers";
    case 5000:
        return "write holding registers";
    case 6000:
        return "read input registers";
    case 7000:
        return "read input status";
    case 8000:
        return "read coil status";
    default:
        return "write coil status";
    }
}

std::string DirectOwn(int base, int code) {
    bool registers = base <= 6000;
    bool write = base == 5000 || base == 9000;
    switch (code) {
    case 1:
        return "buffer too small for the quantity";
    case 2:
        return registers ? "answer with an odd number of data bytes"
                         : "answer with more than one data byte for 8 or fewer bits";
    case 3:
        return write ? "negative quantity" : "answer holds more registers than asked for";
    case 4:
        return "the channel is not open (not connected)";
    case 5:
        return "the channel is started (polling); direct requests are refused";
    default:
        return "unknown code";
    }
}

std::string Socket(int code) {
    switch (code) {
    case 104:
        return "connection reset by the slave (ECONNRESET)";
    case 110:
        return "connection timed out (ETIMEDOUT)";
    case 111:
        return "connection refused: nothing listens on that port (ECONNREFUSED)";
    case 113:
        return "no route to host (EHOSTUNREACH)";
    case 22:
        return "invalid argument: TCP port outside 1..65535 (EINVAL)";
    case 998:
        return "host name lookup failed";
    default:
        return std::string("socket error: ") + std::strerror(code);
    }
}

} // namespace

std::string DescribeCode(int32_t code, const tagCodeContext& context) {
    std::string head = std::to_string(code) + ": ";
    if (code == 0) return head + "success";
    if (code == -1) return head + "channel number outside 0..254";
    if (code == 1007)
        return head + "read block: a register answer with an odd number of data bytes";
    if (code == 2005)
        return head + "write block: the area cannot be written (discrete inputs, input registers)";
    if (code > 1100 && code < 1140)
        return head + "read block failed: " + Request(code - 1000, context);
    if (code > 2100 && code < 2140)
        return head + "write block failed: " + Request(code - 2000, context);
    if (code > 0 && code < 1000) return head + Socket(code);
    if (code >= 4000 && code <= 9999) {
        int base = code / 1000 * 1000, rest = code % 1000;
        // A request code reads the same for every function; the tool says which it ran.
        if (rest > 100) return head + Request(rest, context);
        return head + DirectName(base) + ": " + DirectOwn(base, rest);
    }
    return head + "unknown code";
}

#include "channel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "console.h"
#include "quenda.h"
#include "serial_probe.h"
#include "stop.h"

namespace {

std::string ConfigureSerial(const tagPollOptions& o) {
    int comNumber = 1;
    bool numbered = IsPortNumber(o.Target, comNumber);
    int mode = o.Transport == TTransport::Ascii ? 1 : 2;
    int stopBits = o.StopBits == 2 ? 2 : 0; // the library's codes: 0 one, 2 two
    if (!QUENDA_SetComm(PollChannel, static_cast<int16_t>(comNumber), static_cast<int16_t>(mode),
                        o.Baud, static_cast<uint8_t>(o.Parity), static_cast<uint8_t>(o.DataBits),
                        static_cast<uint8_t>(stopBits), 0))
        return "the serial settings were refused (baud " + std::to_string(o.Baud) + ")";
    if (!QUENDA_SetCommDevice(PollChannel, numbered ? nullptr : o.Target.c_str()))
        return "the serial device path was refused: " + o.Target;
    return "";
}

// The device a serial target names: a path, or the device of a port number.
std::string DevicePath(const tagPollOptions& o) {
    int number = 0;
    return IsPortNumber(o.Target, number) ? PortDevice(number) : o.Target;
}

// The settings named when the device refused them, so the user sees what was asked.
std::string SettingsText(const tagPollOptions& o) {
    static const char* const Parities[] = {"none", "odd", "even", "mark", "space"};
    return " (asked for " + std::to_string(o.Baud) + " baud, " + std::to_string(o.DataBits) +
           " data bits, parity " + Parities[o.Parity] + ", " + std::to_string(o.StopBits) +
           " stop bit" + (o.StopBits == 1 ? ")" : "s)");
}

// The tool's choices among the library's channel options (README: "quenda-poll").
constexpr int32_t ReconnectMs = 1000; // a restarted slave is polled again within a second
constexpr int32_t ReconnectAfter = 3; // TCP read blocks unanswered in a row: the peer is gone
constexpr int32_t IdlePauseMs = 0;    // a closed line waits to be woken, or for the next attempt
constexpr int BlockAddresses = 123;   // the most the library's poll puts in one block

// The serialMode numbers: 1 ASCII, 2 RTU; 0 Modbus TCP.
int32_t Framing(const tagPollOptions& o) {
    return o.Transport == TTransport::Tcp ? 0 : o.Transport == TTransport::Ascii ? 1 : 2;
}

std::string SetOptions(const tagPollOptions& o) {
    bool tcp = IsTcpLine(o);
    const int32_t options[][2] = {
        {QUENDA_OPTION_EXCEPTIONS, 1},
        {QUENDA_OPTION_BROADCAST, 1}, // slave 0 on a serial line; TCP keeps unit 0 a slave
        {QUENDA_OPTION_RECONNECT, o.Reconnect ? ReconnectMs : 0},
        {QUENDA_OPTION_RECONNECT_AFTER, o.Reconnect && tcp ? ReconnectAfter : 0},
        {QUENDA_OPTION_BUSY_PAUSE, BusyPauseMs(o)},
        {QUENDA_OPTION_IDLE_PAUSE, IdlePauseMs},
        {QUENDA_OPTION_CLOSE_ABANDONS, 1}, // Ctrl-C ends a request waiting for its answer
        {QUENDA_OPTION_WIDE_ADDRESSES, 1}, // every wire address, and TCP unit ids up to 255
        {QUENDA_OPTION_WORD_ORDER, o.BigEndian ? 1 : 0},
        {QUENDA_OPTION_BYTE_SWAP, o.ByteSwap ? 1 : 0},
        {QUENDA_OPTION_INPUT_REGISTER_VALUES, 1}, // -t 3:float in the live poll too
        {QUENDA_OPTION_TCP_FRAMING, tcp ? Framing(o) : 0},
        {QUENDA_OPTION_SILENT_SKIP, o.Skip},
        {QUENDA_OPTION_RS485, o.Rs485 ? 1 : 0},
        {QUENDA_OPTION_IN_FLIGHT, o.InFlight},
    };
    for (const auto& option : options)
        if (QUENDA_SetOption(PollChannel, option[0], option[1]) != 1)
            return "the channel option " + std::to_string(option[0]) + " was refused";
    return "";
}

// Draws a turning bar on a terminal, or nothing: a log gets just the two lines.
void ShowProgress(int step) {
    static const char Bar[] = "|/-\\";
    if (StderrIsTerminal()) std::fprintf(stderr, "\b%c", Bar[step % 4]);
}

std::string WaitForConnection(const tagPollOptions& o) {
    if (!o.Quiet)
        std::fprintf(stderr, "connecting to %s ...%s", DescribeTarget(o).c_str(),
                     StderrIsTerminal() ? "  " : "\n");
    // Bounded by the connect time-out in steps of 10 ms; the last look comes at its end.
    for (int waited = 0, step = 0; waited <= o.ConnectTimeout; waited += 10, ++step) {
        if (QUENDA_IsOpened(PollChannel)) {
            if (!o.Quiet) std::fprintf(stderr, "%sconnected\n", StderrIsTerminal() ? "\b" : "");
            return "";
        }
        int32_t code = QUENDA_ErrorCode(PollChannel);
        if (code != 0) {
            if (StderrIsTerminal()) std::fputc('\n', stderr);
            return DescribeCode(code, CodeContext(o));
        }
        if (StopRequested()) return "stopped while connecting";
        if (!o.Quiet && step % 5 == 0) ShowProgress(step / 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (StderrIsTerminal()) std::fputc('\n', stderr);
    return "no connection within " + std::to_string(o.ConnectTimeout) + " ms";
}

} // namespace

// The retry delay after each block is part of the cycle already: the pause after it is
// what is left of the interval.
int32_t BusyPauseMs(const tagPollOptions& o) {
    int blocks = (ValueOffset(o, o.Count) + BlockAddresses - 1) / BlockAddresses *
                 static_cast<int>(o.Slaves.size());
    return std::max(o.Interval - blocks * o.RetryDelay, 0);
}

namespace {

// With several slaves the channel's code is that of the last block that failed: the slave
// named is one that did not answer, when the poll knows one.
int SlaveInQuestion(const tagPollOptions& o) {
    if (o.Slaves.size() < 2) return o.Slave;
    for (int slave : o.Slaves) {
        int32_t state = QUENDA_GetSlaveState(PollChannel, static_cast<int16_t>(slave));
        if (state == 2 || state == 3) return slave;
    }
    return o.Slave;
}

} // namespace

tagCodeContext CodeContext(const tagPollOptions& o) {
    int32_t exception = QUENDA_GetLastException(PollChannel);
    return tagCodeContext{SlaveInQuestion(o), o.Timeout, o.Attempts, exception > 0 ? exception : 0,
                          !IsTcpLine(o)};
}

std::string DescribeTarget(const tagPollOptions& o) {
    if (o.Transport == TTransport::Tcp) return o.Target + " port " + std::to_string(o.Port);
    if (o.Gateway)
        return o.Target + " port " + std::to_string(o.Port) +
               (o.Transport == TTransport::Rtu ? " (RTU over TCP)" : " (ASCII over TCP)");
    // Framing as a line analyser writes it: 19200 8E1.
    return o.Target + " (" + (o.Transport == TTransport::Rtu ? "RTU " : "ASCII ") +
           std::to_string(o.Baud) + " " + std::to_string(o.DataBits) + "NOEMS"[o.Parity] +
           std::to_string(o.StopBits) + ")";
}

std::string ConfigureChannel(const tagPollOptions& o) {
    bool tcp = IsTcpLine(o);
    if (!QUENDA_SetParam(PollChannel, tcp ? 2 : 1, tcp ? o.Target.c_str() : "", o.Port, o.Timeout,
                         o.RetryDelay, static_cast<int16_t>(o.Attempts)))
        return "the channel settings were refused";
    std::string complaint = SetOptions(o);
    if (complaint.empty() && !tcp) complaint = ConfigureSerial(o);
    return complaint;
}

std::string OpenChannel(const tagPollOptions& o) {
    if (!QUENDA_OpenComm(PollChannel)) {
        if (IsTcpLine(o)) return "the connection could not be started";
        // The library's refusal has no reason; the tool looks for one itself.
        std::string reason = ProbeSerialDevice(DevicePath(o));
        int32_t code = QUENDA_ErrorCode(PollChannel);
        bool refused = reason.rfind("the device refuses", 0) == 0;
        // The library records the driver's refusal of RS-485 mode (QUENDA_OPTION_RS485).
        if (refused && o.Rs485 && code > 0)
            reason = "the device has no RS-485 mode (--rs485): error " + std::to_string(code) +
                     ": " + DeviceErrorText(code);
        else if (refused)
            reason += SettingsText(o);
        return "cannot open the serial device " + DevicePath(o) + ": " + reason;
    }
    return IsTcpLine(o) ? WaitForConnection(o) : "";
}

void CloseChannel() {
    // Called by the run and by the stop watcher's thread: one at a time.
    static std::mutex closing;
    std::lock_guard<std::mutex> lock(closing);
    // Stops the worker too; a request still waiting for its answer is abandoned.
    QUENDA_CloseComm(PollChannel);
}

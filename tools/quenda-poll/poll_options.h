#pragma once
#include <string>
#include <vector>

// Data areas as the library numbers them.
enum TArea {
    AreaCoils = 1,
    AreaDiscreteInputs = 2,
    AreaHoldingRegisters = 3,
    AreaInputRegisters = 4
};
enum class TValueType {
    Uint16,
    Int16,
    Hex,
    Int32,
    Uint32,
    Int64,
    Uint64,
    Float,
    Double,
    String,
    Bool
};
// The framing of the frames: Modbus TCP, or a serial framing (on a serial line, or on a
// TCP socket through a serial gateway).
enum class TTransport { Tcp, Rtu, Ascii };
// What a run does beyond reading and writing values.
enum class TRequest { Values, ReportSlaveId, Identify, MaskWrite, ReadWrite };

// The command line of quenda-poll. The letters it shares with mbpoll mean what they mean
// there (README: "quenda-poll and mbpoll").
struct tagPollOptions {
    TTransport Transport = TTransport::Tcp;
    bool Gateway = false; // RTU or ASCII frames on a TCP socket (-m enc, or -m rtu HOST)
    std::string Target;   // host for TCP, device path (or port number) for serial
    int Port = 502;
    int Baud = 19200;
    int Parity = 2; // 0 none 1 odd 2 even 3 mark 4 space, as QUENDA_SetComm takes it
    int DataBits = 8;
    int StopBits = 1;
    int Slave = 1;                 // the first of Slaves
    std::vector<int> Slaves = {1}; // -a 1,2,5:9: several slaves in one read or live poll
    bool SlavesGiven = false;
    TArea Area = AreaHoldingRegisters;
    int Address = 1;         // the library's 1-based address of the first value
    bool ZeroBased = false;  // -0: references as on the wire, shown so too
    bool BigEndian = false;  // -B: the highest word first in 32- and 64-bit values
    bool ByteSwap = false;   // --byte-swap: the two bytes of each register swapped
    int StringRegisters = 1; // a string's registers (-c with the type string)
    int Count = 1;
    bool CountGiven = false;
    // The type of each value in turn (-T uint16,float): the last one for the rest.
    std::vector<TValueType> Types = {TValueType::Uint16};
    bool TypeGiven = false;
    int Timeout = 1000; // ms
    int Attempts = 3;
    int RetryDelay = 10;
    int ConnectTimeout = 5000;
    bool ConnectTimeoutGiven = false;
    int Interval = 1000; // ms from the start of one poll cycle to the next (-l)
    bool Once = false;
    bool Csv = false;
    bool Trace = false;
    bool Quiet = false;
    bool Simulate = false;
    bool Reconnect = true; // --no-reconnect: a lost line stays lost, as without the option
    bool Version = false;
    double Duration = 0; // 0: until Ctrl-C
    int Skip = 0;        // --skip: cycles a silent slave is left out
    int InFlight = 1;    // --in-flight: Modbus TCP read blocks sent before awaiting answers
    bool Rs485 = false;  // --rs485: the serial driver's RS-485 mode
    TRequest Request = TRequest::Values;
    int IdentifyCode = 1; // --identify-level: 1 basic, 2 regular, 3 extended, 4 one object
    int IdentifyObject = 0;
    int AndMask = 0, OrMask = 0;     // --mask-write AND,OR
    int WriteAddress = 0;            // --read-write: where the values go (1-based)
    std::vector<std::string> Values; // given after the target: written
};

constexpr int MinimumIntervalMs = 10;

// Registers a value of type spans (1 for bits and 16-bit types, -c for a string).
int TypeWidth(const tagPollOptions& options, TValueType type);
// The type of value i (0-based), and how many registers (or bits) lie between the first
// address and value i; ValueOffset(o, o.Count) is the whole span.
TValueType ValueType(const tagPollOptions& options, int i);
int ValueOffset(const tagPollOptions& options, int i);
bool IsBitArea(TArea area);
const char* AreaName(TArea area);
const char* TypeName(TValueType type);

// Parses argv into options: "" on success, otherwise the message for the user.
// help is set when --help was asked for.
std::string ParsePollOptions(int argc, char** argv, tagPollOptions& options, bool& help);
const char* PollUsage();
// Whether a target is a serial port's number (1..256), and which.
bool IsPortNumber(const std::string& target, int& number);
// Whether the line is a TCP socket (Modbus TCP, or serial frames through a gateway).
bool IsTcpLine(const tagPollOptions& options);
// The address a user gives and sees for the library's 1-based address (-0: one less).
int ShownAddress(const tagPollOptions& options, int address);

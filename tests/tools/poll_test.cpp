// quenda-poll against quenda-sim over each transport (TCP on loopback, RTU and ASCII on a
// pseudo-terminal the simulator creates), run as programs the way a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "process.h"

namespace poll_test {

namespace {

using TArgs = std::vector<std::string>;

// Runs each TEST_P once per transport, with the transport's name as the parameter. The fixture is
// built anew for each test, so a test gets its own simulator with fresh memory, and registers
// written by one test can't show up in another's reads.
class PollTool : public ::testing::TestWithParam<std::string> {
protected:
    // The same word serves both tools: "rtu" becomes the simulator's flag --rtu here and the value
    // of -m in Poll. Port 0 lets the system pick a free port, which Poll then asks the simulator
    // for. The log is needed by the trace test.
    PollTool() : FSim({"--" + GetParam(), "--log", "--port", "0"}) {}

    // quenda-poll with the transport's target, after the test's own options.
    tagRunResult Poll(const TArgs& options, const TArgs& values = {}) {
        // The order matters: the options, then the target, then the values. A trailing argument is
        // taken as the target first, and whatever follows it as values to write.
        TArgs args = {QUENDA_POLL_PATH, "-m", GetParam()};
        args.insert(args.end(), options.begin(), options.end());
        if (GetParam() == "tcp") {
            args.insert(args.end(), {"-p", std::to_string(FSim.Port()), "127.0.0.1"});
        } else {
            // Both tools' default even parity; each case opens the pseudo-terminal again.
            args.push_back(FSim.Device());
        }
        // Without values the command line ends at the target, which makes the run a read.
        args.insert(args.end(), values.begin(), values.end());
        return RunProgram(args);
    }

    TSimulator FSim;
};

// One read: the options without --once, which the loop adds, and the complete standard output,
// compared exactly and not searched.
struct tagReadCase {
    TArgs Options;
    const char* Expected;
};

TEST_P(PollTool, ReadsEachAreaAndEachType) {
    // TCP yields a port, the serial transports a device path. With neither, Poll would have no
    // target and each case below would fail for a reason that hides this one.
    ASSERT_TRUE(FSim.Port() > 0 || !FSim.Device().empty());
    // The expected values are the simulator's own start-up contents. In these cases a plain
    // holding register reads as its address (100 gives 100) and an input register as its address
    // plus 10000 (20 gives 10020), while 11 and 13 hold a float and a double in both areas. Of the
    // bits read, those at multiples of three are set: 3, 6 and 9999, but not 10000.
    const tagReadCase cases[] = {
        {{"-r", "100", "-c", "2"}, "[100]: 100\n[101]: 101\n"},
        {{"-T", "int16", "-r", "7"}, "[7]: 7\n"},
        {{"-t", "input", "-r", "20"}, "[20]: 10020\n"},
        {{"-T", "float", "-r", "11"}, "[11]: 3.141593\n"},
        {{"-t", "input", "-T", "float", "-r", "11"}, "[11]: 3.141593\n"},
        {{"-T", "double", "-r", "13"}, "[13]: 2.71828182845905\n"},
        {{"-t", "input", "-T", "double", "-r", "13"}, "[13]: 2.71828182845905\n"},
        {{"-t", "coils", "-c", "6"}, "[1]: 0\n[2]: 0\n[3]: 1\n[4]: 0\n[5]: 0\n[6]: 1\n"},
        {{"-t", "discrete", "-r", "9999", "-c", "2"}, "[9999]: 1\n[10000]: 0\n"},
    };
    for (const auto& c : cases) {
        TArgs options = c.Options;
        options.push_back("--once");
        tagRunResult r = Poll(options);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Expected) << options[1];
    }
}

// Writes with one run of the tool and reads back with a second one, so the value must have reached
// the simulator: the first run's own report is not enough to pass.
TEST_P(PollTool, WritesRegistersAndCoilsAndReadsThemBack) {
    struct tagWriteCase {
        TArgs Options;
        TArgs Values;
        // The whole output of the second run. It shows the values in the tool's output form, not
        // as typed: 0x10 comes back as 16, off and on as 0 and 1.
        const char* ReadBack;
    } cases[] = {
        {{"-T", "int16", "-r", "200"}, {"-5", "7", "0x10"}, "[200]: -5\n[201]: 7\n[202]: 16\n"},
        {{"-T", "float", "-r", "300"}, {"-1.5"}, "[300]: -1.5\n"},
        {{"-T", "double", "-r", "310", "-c", "1"}, {"1e300"}, "[310]: 1e+300\n"},
        {{"-t", "coils", "-r", "50"}, {"1", "off", "on"}, "[50]: 1\n[51]: 0\n[52]: 1\n"},
        {{"-t", "coils", "-r", "3"}, {"0"}, "[3]: 0\n"},
    };
    for (const auto& c : cases) {
        tagRunResult w = Poll(c.Options, c.Values);
        EXPECT_EQ(w.Status, 0) << w.Err;
        EXPECT_NE(w.Out.find("wrote"), std::string::npos) << w.Out;
        TArgs read = c.Options;
        if (read.end() == std::find(read.begin(), read.end(), "-c"))
            read.insert(read.end(), {"-c", std::to_string(c.Values.size())});
        read.push_back("--once");
        tagRunResult r = Poll(read);
        EXPECT_EQ(r.Out, c.ReadBack) << r.Err;
    }
}

// The simulator answers as slave 1 only, so a request to slave 2 runs into the time-out. The short
// time-outs and few attempts keep the test quick.
TEST_P(PollTool, ReportsAWrongSlaveAsATimeOutInWords) {
    tagRunResult r = Poll({"--once", "-a", "2", "--timeout-ms", "50", "-n", "2"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("4120: no valid answer from slave 2 within 50 ms after 2 attempts "
                         "(time-out, exception or malformed answer)"),
              std::string::npos)
        << r.Err;
    // The same slave in the live poll: off-line with the read block's code, non-zero exit.
    r = Poll({"-a", "2", "--timeout-ms", "30", "-n", "1", "--duration", "1", "-i", "300"});
    // The single read reports its failure on standard error under code 4120. The live poll goes on
    // until --duration ends, so its failure, code 1120, is looked for in the status lines on
    // standard output.
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Out.find("off-line, error 1120: read block failed: no valid answer from slave 2"),
              std::string::npos)
        << r.Out;
}

TEST_P(PollTool, LivePollShowsValuesStatesAndStatusPerLine) {
    tagRunResult r = Poll({"-r", "11", "-c", "1", "-T", "float", "--duration", "1.5", "-i", "300"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // A search, since the run prints many lines and one good one is enough. The cycle time varies
    // from run to run, so only its form is checked.
    EXPECT_TRUE(std::regex_search(r.Out, std::regex("on-line, no error, errors 0, cycle [0-9]+ "
                                                    "ms: \\[11\\] 3.141593\n")))
        << r.Out;
    // Input registers: the words joined by the tool, here as CSV.
    r = Poll({"-t", "input", "-r", "13", "-c", "1", "-T", "double", "--csv", "--duration", "1",
              "-i", "300"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // rfind with position 0 tests for a prefix: the header has to be the very first line. In the
    // row below it, 1,0,0 stands for on-line, no error and no errors counted.
    EXPECT_EQ(r.Out.rfind("seconds,online,error,errors,cycle_ms,13\n", 0), 0u) << r.Out;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex(",1,0,0,[0-9]+,2.71828182845905\n"))) << r.Out;
}

// Spaces out of a trace's hex, so it compares with the simulator's log.
std::string Joined(const std::string& hex) {
    return std::regex_replace(hex, std::regex(" "), "");
}

// Looks at one exchange from both ends: what the tool says it sent and received must equal, byte
// for byte, what the simulator logged.
TEST_P(PollTool, TraceShowsTheExactRequestAndAnswerBytes) {
    tagRunResult r = Poll({"--once", "--trace", "-r", "5", "-c", "2"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Stop hands over the log and ends the simulator, so the request has to be done by now and no
    // Poll can follow.
    std::string log = FSim.Stop();
    std::smatch m;
    std::regex sent("[0-9]+\\.[0-9]{6} sent     ([0-9A-F ]+)\n");
    ASSERT_TRUE(std::regex_search(r.Err, m, sent)) << r.Err;
    // The match points into r.Err, so that string must stay unchanged while m is in use.
    std::string request = Joined(m[1]);
    std::string answer;
    // An answer may arrive in pieces, each traced on a line of its own. They are joined in order
    // before the comparison, since the log holds the answer as one piece.
    std::regex received("[0-9]+\\.[0-9]{6} received ([0-9A-F ]+)\n");
    for (std::sregex_iterator it(r.Err.begin(), r.Err.end(), received), end; it != end; ++it)
        answer += Joined((*it)[1]);
    EXPECT_NE(log.find("request " + request + "\nanswer  " + answer + "\n"), std::string::npos)
        << log << "\n"
        << r.Err;
    // Register 5 travels as the 0-based address 0004, followed by the count 0002. The last two
    // bytes, 85CA, are the CRC with its low byte first.
    if (GetParam() == "rtu") {
        EXPECT_EQ(request, "01030004000285CA");
    } else if (GetParam() == "ascii") {
        // The trace shows the characters of the ASCII frame as hex. The check byte F6 is the
        // negated sum of the bytes: 01+03+00+04+00+02 is 0A, and 100 - 0A is F6 in hex.
        EXPECT_EQ(request, "3A30313033303030343030303246360D0A"); // ":010300040002F6\r\n"
    }
}

// A name added here must be both a flag of the simulator and a value of -m, and Poll hands the
// simulator's device to anything other than "tcp".
INSTANTIATE_TEST_SUITE_P(Transports, PollTool, ::testing::Values("tcp", "rtu", "ascii"));

// No simulator is started: each command line has to be refused on its own merits, with exit status
// 2, where a run that fails later ends with 1.
TEST(PollToolArguments, RefusesBadArgumentsClearly) {
    // Each text is searched for within standard error, so some stop in mid-sentence. The range
    // cases count the last address used: a double at 65534 takes 4 registers and ends at 65537,
    // and 20 bits from 65530 end at 65549. "Hello" has 5 characters, two to a register, hence 3
    // registers. The "--" lets a negative number pass as a value and not as an option.
    const std::pair<TArgs, const char*> cases[] = {
        {{"-m", "udp", "host"}, "bad value for -m: 'udp'"},
        {{"-r", "0", "host"}, "bad value for -r: '0'"},
        {{"-t", "coils", "-T", "float", "host"}, "type float does not fit the area coils"},
        {{"-t", "input", "host", "5"}, "the area input registers cannot be written"},
        {{"-c", "3", "host", "1", "2"}, "--count 3 differs from the 2 values given"},
        {{"--bogus", "host"}, "unknown option --bogus"},
        {{"-p"}, "option -p needs a value"},
        {{"-m", "rtu"}, "no serial device given"},
        {{"-r", "65534", "-T", "double", "host"},
         "address 65534 + 1 value (4 registers) runs past the last address 65535: it would end "
         "at 65537"},
        {{"-0", "-t", "0", "-r", "65530", "-c", "20", "host"},
         "address 65530 + 20 values (20 bits) runs past the last address 65534: it would end at "
         "65549"},
        {{"-a", "256", "host"}, "bad value for -a: '256' (0..255, or a list such as 1,2,5:9)"},
        {{"-m", "enc", "-a", "248", "host"},
         "bad value for -a: '248' (0..247 with serial framing)"},
        {{"-m", "rtu", "-a", "1,248", "/dev/ttyS0"},
         "bad value for -a: '248' (0..247 with serial framing)"},
        {{"-r", "65536", "host"},
         "bad value for -r: '65536' (1..65535; -0 for 0-based references)"},
        {{"-c", "0", "host"}, "bad value for -c: '0' (1..10000)"},
        {{"-l", "5", "host"}, "bad value for -l: '5' (10..60000 ms)"},
        {{"-P", "x", "host"}, "bad value for -P: 'x' (none, even, odd, mark or space)"},
        {{"-t", "4:int", "host", "3000000000"},
         "cannot write '3000000000': an int32 value is a whole number -2147483648..2147483647"},
        {{"-t", "4:int", "host", "--", "-3000000000"},
         "cannot write '-3000000000': an int32 value is a whole number -2147483648..2147483647"},
        {{"-t", "4:float", "host", "1e40"},
         "cannot write '1e40': a float value is a finite number within +-3.4e38"},
        {{"-T", "double", "host", "nan"}, "cannot write 'nan': a double value is a finite number"},
        {{"host", "extra"},
         "cannot write 'extra': a uint16 value is a whole number 0..65535 (or 0x0000..0xFFFF)"},
        {{"-T", "uint16,float,word", "host"}, "bad value for -T: 'uint16,float,word' (uint16, "},
        {{"/dev/pts/2"},
         "'/dev/pts/2' is a device path, not a TCP host: for a serial line give -m rtu (or -m "
         "ascii)"},
        {{"--simulate", "-t", "3", "127.0.0.1"}, "--simulate takes no target"},
        {{"--simulate", "-c", "2", "localhost"}, "--simulate takes no target"},
        {{"-0", "-r", "65535", "host"}, "bad value for -r: '65535' (0..65534 with -0)"},
        {{"-o", "20", "host"}, "bad value for -o: '20'"},
        {{"-W", "host", "5"}, "-W (function 16 for one register) is not available"},
        {{"-r", "1,2", "host"}, "takes one first address, not a list"},
        {{"-a", "1,2", "host", "5"}, "a list of slaves is for reading: give one slave"},
        {{"-a", "1,2", "-u", "host"}, "a list of slaves is for reading"},
        {{"-a", "3:1", "host"}, "bad value for -a: '3:1'"},
        {{"-m", "enc", "/dev/ttyUSB0"}, "-m enc sends RTU frames over TCP: give a host"},
        {{"-m", "enc"}, "no host given"},
        {{"--rs485", "host"}, "--rs485 is for a serial line"},
        {{"-T", "uint32", "host", "--", "-1"},
         "cannot write '-1': a uint32 value is a whole number 0..4294967295"},
        {{"-T", "int64", "host", "9223372036854775808"},
         "cannot write '9223372036854775808': an int64 value is a whole number"},
        {{"-T", "uint64", "host", "18446744073709551616"},
         "cannot write '18446744073709551616': a uint64 value is"},
        {{"-T", "uint16,string", "host"}, "the type string is one value of -c registers"},
        {{"-t", "4:string", "-c", "2", "host", "Hello"}, "'Hello' needs 3 registers, -c gives 2"},
        {{"-t", "4:string", "host", "a", "b"}, "the type string takes one text to write"},
        {{"--order", "ACBD", "host"}, "bad value for --order: 'ACBD' (ABCD, CDAB, BADC or DCBA)"},
        {{"--skip", "1001", "host"}, "bad value for --skip: '1001' (0..1000 cycles)"},
        {{"--mask-write", "0xF2", "host"}, "bad value for --mask-write: '0xF2' (AND,OR"},
        {{"--mask-write", "1,70000", "host"}, "bad value for --mask-write"},
        {{"--mask-write", "1,2", "host", "5"}, "--mask-write takes no values"},
        {{"-t", "3", "--mask-write", "1,2", "host"}, "are for holding registers (-t 4)"},
        {{"--read-write", "10", "host"}, "--read-write needs the values to write"},
        {{"--identify-level", "full", "host"}, "bad value for --identify-level: 'full'"},
        {{"--identify", "host", "5"}, "-u and --identify take no values to write"},
        {{"--simulate", "127.0.0.1"}, "--simulate takes no target"},
        {{"-T", "uint16", "host", "70000"}, "cannot write '70000': a uint16 value is"},
    };
    for (const auto& c : cases) {
        TArgs args = {QUENDA_POLL_PATH};
        args.insert(args.end(), c.first.begin(), c.first.end());
        tagRunResult r = RunProgram(args);
        EXPECT_EQ(r.Status, 2) << c.second;
        EXPECT_NE(r.Err.find(c.second), std::string::npos) << r.Err;
    }
    // Help that was asked for is no error: status 0, and the text goes to standard output.
    tagRunResult help = RunProgram({QUENDA_POLL_PATH, "--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("Examples:"), std::string::npos);
}

TEST(PollToolArguments, ConnectionFailuresAreReportedInWords) {
    // A port that nothing listens on: the socket's own error number, in words.
    TSimulator sim({"--tcp", "--port", "0"});
    // Read before Stop, while the simulator still holds the port. Once it has ended, a connection
    // to that port is refused at once instead of timing out.
    std::string port = std::to_string(sim.Port());
    sim.Stop();
    tagRunResult r = RunProgram({QUENDA_POLL_PATH, "--once", "-p", port, "127.0.0.1"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("111: connection refused"), std::string::npos) << r.Err;
    // The arguments are well formed and the failure comes from opening the device, hence status 1
    // and not 2.
    r = RunProgram({QUENDA_POLL_PATH, "--once", "-m", "rtu", "/dev/quenda-no-such-device"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(
        r.Err.find("cannot open the serial device /dev/quenda-no-such-device: no such device"),
        std::string::npos)
        << r.Err;
}

// No target is given, as --simulate refuses one. Register 10 reading as 10 shows that values
// arrive, not just that the state is on-line.
TEST(PollToolSimulate, PollsABackgroundSimulatorAndEndsOnItsOwn) {
    tagRunResult r = RunProgram({QUENDA_POLL_PATH, "--simulate", "--duration", "2", "-i", "500"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("on-line"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("[10] 10"), std::string::npos) << r.Out;
}

} // namespace

} // namespace poll_test

// quenda-poll's options as mbpoll users know them: each row gives the arguments and the
// requests the simulator then saw (slave and PDU, in hex), with what the tool printed.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "process.h"

namespace poll_options_test {

namespace {

using TArgs = std::vector<std::string>;

// The slave and PDU of every request in a simulator log, space-separated: TCP without
// its header, RTU without its checksum.
std::string RequestsIn(const std::string& log, bool tcp) {
    std::string out;
    std::regex request("request ([0-9A-F]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), request), end; it != end; ++it) {
        std::string hex = (*it)[1];
        hex = tcp ? hex.substr(12) : hex.substr(0, hex.size() - 4);
        out += (out.empty() ? "" : " ") + hex;
    }
    return out;
}

struct tagOptionRow {
    TArgs Options; // before the target
    TArgs Values;  // after it
    const char* Requests;
    const char* Out;
    int Status;
};

// Registers 300..308: -2, an int32 pattern, pi as a big-endian float, e as a big-endian
// double; from 400 typed values in the orders device manuals name, and a meter's float at
// 40001 of the input registers.
const char* const Presets = "holding 300 0xFFFE 0x1234 0x5678 0x4049 0x0FDB\n"
                            "holding 305 0x4005 0xBF0A 0x8B14 0x5769\n"
                            "holding 400 uint32:ABCD 4000000000\n"
                            "holding 402 int64:ABCD -5000000000\n"
                            "holding 406 uint64:BADC 1234567890123\n"
                            "holding 410 float:DCBA 1.5\n"
                            "holding 412 string:BADC Meter 7\n"
                            "input 40001 float:ABCD 230.5\n";

} // namespace

TEST(PollToolOptions, MeanWhatTheyMeanInMbpoll) {
    TTempFile presets(Presets);
    TSimulator sim({"--tcp", "--port", "0", "--log", "--slave", "1,5", "--memory", presets.Path()});
    const tagOptionRow rows[] = {
        {{"-1", "-r", "100"}, {}, "010300630001", "[100]: 100\n", 0},
        {{"-1", "-a", "5", "-r", "2"}, {}, "050300010001", "[2]: 0\n", 0},
        {{"-1", "-c", "3", "-r", "50"}, {}, "010300310003", "[50]: 50\n[51]: 51\n[52]: 52\n", 0},
        {{"-1", "-t", "0", "-r", "3", "-c", "4"},
         {},
         "010100020004",
         "[3]: 1\n[4]: 0\n[5]: 0\n[6]: 1\n",
         0},
        {{"-1", "-t", "1", "-r", "2", "-c", "2"}, {}, "010200010002", "[2]: 0\n[3]: 1\n", 0},
        {{"-1", "-t", "3", "-r", "20"}, {}, "010400130001", "[20]: 10020\n", 0},
        {{"-1", "-t", "4", "-r", "20"}, {}, "010300130001", "[20]: 20\n", 0},
        {{"-1", "-t", "4:int16", "-r", "300"}, {}, "0103012B0001", "[300]: -2\n", 0},
        {{"-1", "-t", "4:hex", "-r", "301"}, {}, "0103012C0001", "[301]: 0x1234\n", 0},
        {{"-1", "-t", "4:int", "-r", "301"}, {}, "0103012C0002", "[301]: 1450709556\n", 0},
        {{"-1", "-B", "-t", "4:int32", "-r", "301"}, {}, "0103012C0002", "[301]: 305419896\n", 0},
        {{"-1", "-t", "4:float", "-r", "11"}, {}, "0103000A0002", "[11]: 3.141593\n", 0},
        {{"-1", "-t", "3:float", "-r", "11"}, {}, "0104000A0002", "[11]: 3.141593\n", 0},
        {{"-1", "-B", "-t", "4:float", "-r", "303"}, {}, "0103012E0002", "[303]: 3.141593\n", 0},
        {{"-1", "-B", "-T", "double", "-r", "305"},
         {},
         "010301300004",
         "[305]: 2.71828182845905\n",
         0},
        {{"-1", "-0", "-r", "100"}, {}, "010300640001", "[100]: 101\n", 0},
        {{"-1", "-0", "-t", "0", "-r", "2"}, {}, "010100020001", "[2]: 1\n", 0},
        {{"-1", "-q", "-r", "7"}, {}, "010300060001", "[7]: 7\n", 0},
        // A list of types: each value its own, the last for the rest; whole values a request.
        {{"-1", "-T", "float,hex,uint16", "-r", "11", "-c", "3"},
         {},
         "0103000A0004",
         "[11]: 3.141593\n[13]: 0x5769\n[14]: 35604\n",
         0},
        {{"-1", "-a", "2", "-o", "0.05", "-n", "2"}, {}, "020300000001 020300000001", "", 1},
        {{"-r", "10"},
         {"5", "6"},
         "0110000900020400050006",
         "wrote 2 registers from address 10 of slave 1\n",
         0},
        {{"-r", "10"}, {"7"}, "010600090007", "wrote 1 register from address 10 of slave 1\n", 0},
        {{"-q", "-t", "0", "-r", "5"}, {"1"}, "01050004FF00", "", 0},
        {{"-q", "-t", "0", "-r", "5"}, {"1", "0", "1"}, "010F000400030105", "", 0},
        {{"-q", "-0", "-t", "0", "-r", "0"}, {"on"}, "01050000FF00", "", 0},
        {{"-q", "-t", "4:float", "-r", "20"}, {"--", "1.5"}, "0110001300020400003FC0", "", 0},
        {{"-q", "-B", "-t", "4:float", "-r", "20"}, {"--", "1.5"}, "011000130002043FC00000", "", 0},
        {{"-q", "-t", "4:int", "-r", "30"}, {"--", "-2"}, "0110001D000204FFFEFFFF", "", 0},
        {{"-q", "-t", "4:int", "-r", "30"}, {"0xFFFFFFFE"}, "0110001D000204FFFEFFFF", "", 0},
        // Written in its types, in one request.
        {{"-q", "-T", "int16,float", "-r", "40"},
         {"--", "-2", "1.5"},
         "01100027000306FFFE00003FC0",
         "",
         0},
        // The whole address range, and the unit ids that Modbus TCP devices answer to.
        {{"-1", "-a", "255", "-o", "0.05", "-n", "1"}, {}, "FF0300000001", "", 1},
        {{"-1", "-r", "40001"}, {}, "01039C400001", "[40001]: 40001\n", 0},
        {{"-1", "-0", "-r", "65534"}, {}, "0103FFFE0001", "[65534]: 65535\n", 0},
        {{"-1", "-0", "-t", "0", "-r", "65534"}, {}, "0101FFFE0001", "[65534]: 1\n", 0},
        // Typed values of every width in the four orders, and from input registers.
        {{"-1", "-B", "-t", "4:uint32", "-r", "400"}, {}, "0103018F0002", "[400]: 4000000000\n", 0},
        {{"-1", "-B", "-t", "4:int64", "-r", "402"}, {}, "010301910004", "[402]: -5000000000\n", 0},
        {{"-1", "--order", "BADC", "-t", "4:uint64", "-r", "406"},
         {},
         "010301950004",
         "[406]: 1234567890123\n",
         0},
        {{"-1", "--byte-swap", "-t", "4:float", "-r", "410"},
         {},
         "010301990002",
         "[410]: 1.5\n",
         0},
        {{"-1", "--byte-swap", "-t", "4:string", "-r", "412", "-c", "4"},
         {},
         "0103019B0004",
         "[412]: Meter 7\n",
         0},
        {{"-1", "-B", "-t", "3:float", "-r", "40001"}, {}, "01049C400002", "[40001]: 230.5\n", 0},
        {{"-q", "-B", "-t", "4:uint64", "-r", "420"},
         {"0x0102030405060708"},
         "011001A30004080102030405060708",
         "",
         0},
        {{"-q", "-t", "4:int64", "-r", "420"},
         {"--", "-2"},
         "011001A3000408FFFEFFFFFFFFFFFF",
         "",
         0},
        {{"-q", "-t", "4:string", "-r", "430"}, {"abc"}, "011001AD00020461626300", "", 0},
        {{"-q", "-t", "4:string", "-r", "430", "-c", "3"},
         {"abc"},
         "011001AD000306616263000000",
         "",
         0},
        // Several slaves, each in turn.
        {{"-1", "-a", "1,5", "-r", "7"},
         {},
         "010300060001 050300060001",
         "-- slave 1\n[7]: 7\n-- slave 5\n[7]: 7\n",
         0},
        // What the device says about itself.
        {{"-u"},
         {},
         "0111",
         "data: 01 FF 71 75 65 6E 64 61 2D 73 69 6D\nSlaveId: 0x01\nRunIndicator: on\n"
         "AdditionalData: quenda-sim\n",
         0},
        {{"-q", "--identify"},
         {},
         "012B0E0100",
         "VendorName: QUENDA\nProductCode: quenda-sim\nMajorMinorRevision: 1.1\n",
         0},
        {{"-q", "--identify-level", "4"},
         {},
         "012B0E0404",
         "ProductName: QUENDA simulated slave\n",
         0},
        {{"-u", "-a", "2", "-o", "0.05", "-n", "1"}, {}, "0211", "", 1},
        // Mask write (50 & 0xF2 | 0x25 & ~0xF2 = 55) and read/write multiple.
        {{"--mask-write", "0xF2,0x25", "-r", "50"},
         {},
         "0116003100F20025",
         "masked register 50 of slave 1: AND 0x00F2, OR 0x0025\n",
         0},
        {{"-1", "-r", "50"}, {}, "010300310001", "[50]: 55\n", 0},
        {{"-q", "--read-write", "60", "-r", "60", "-c", "2"},
         {"7", "8"},
         "0117003B0002003B0002040007000"
         "8",
         "[60]: 7\n[61]: 8\n",
         0},
        {{"-q", "-0", "--read-write", "59", "-r", "0", "-t", "4:float"},
         {"1.5"},
         "011700000002003B00020400003FC0",
         "[0]: 0\n",
         0},
    };
    for (const auto& row : rows) {
        size_t seen = sim.Output().size();
        TArgs args = {QUENDA_POLL_PATH, "-p", std::to_string(sim.Port())};
        args.insert(args.end(), row.Options.begin(), row.Options.end());
        args.push_back("127.0.0.1");
        args.insert(args.end(), row.Values.begin(), row.Values.end());
        tagRunResult r = RunProgram(args);
        std::string what =
            ::testing::PrintToString(row.Options) + ::testing::PrintToString(row.Values);
        EXPECT_EQ(RequestsIn(sim.Output().substr(seen), true), row.Requests) << what;
        EXPECT_EQ(r.Out, row.Out) << what << r.Err;
        EXPECT_EQ(r.Status, row.Status) << what << r.Err;
    }
}

TEST(PollToolOptions, SerialLineOptionsReachTheSimulatorOnAPseudoTerminal) {
    // A pseudo-terminal carries bytes whatever the line settings; the frames show that the
    // options are taken and that both tools meet with their defaults (even parity).
    TSimulator sim({"--rtu", "--log"});
    const TArgs rows[] = {
        {"-1"},
        {"-1", "-b", "9600", "-P", "none", "-d", "8", "-s", "2"},
        {"-1", "-P", "odd", "-d", "7"},
        {"-1", "-P", "mark"},
    };
    for (const auto& options : rows) {
        size_t seen = sim.Output().size();
        TArgs args = {QUENDA_POLL_PATH, "-m", "rtu"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(sim.Device());
        tagRunResult r = RunProgram(args);
        EXPECT_EQ(r.Status, 0) << ::testing::PrintToString(options) << r.Err;
        EXPECT_EQ(RequestsIn(sim.Output().substr(seen), false), "010300000001");
        EXPECT_EQ(r.Out, "[1]: 0\n");
    }
}

// Serial frames through a serial-to-Ethernet gateway: -m rtu or -m ascii with a host, and
// -m enc, against the simulator's serial framing on its TCP socket (slave 17 behind it).
TEST(PollToolOptions, SerialFramingOverTcpReachesAGateway) {
    const struct {
        const char* Framing;
        TArgs Options;
        const char* Requests; // RTU: slave and PDU, as on a serial line
    } rows[] = {
        {"rtu", {"-m", "enc", "-1", "-a", "17", "-r", "7"}, "110300060001"},
        {"rtu", {"-m", "rtu", "-1", "-a", "17", "-r", "7"}, "110300060001"},
        {"ascii", {"-m", "ascii", "-1", "-a", "17", "-r", "7"}, nullptr},
    };
    for (const auto& row : rows) {
        TSimulator sim(
            {"--tcp", "--port", "0", "--log", "--slave", "17", "--tcp-framing", row.Framing});
        TArgs args = {QUENDA_POLL_PATH, "-p", std::to_string(sim.Port())};
        args.insert(args.end(), row.Options.begin(), row.Options.end());
        args.push_back("127.0.0.1");
        tagRunResult r = RunProgram(args);
        std::string what = ::testing::PrintToString(row.Options);
        EXPECT_EQ(r.Status, 0) << what << r.Err;
        EXPECT_EQ(r.Out, "[7]: 7\n") << what;
        EXPECT_NE(r.Err.find(std::string("port ") + std::to_string(sim.Port()) + " (" +
                             (row.Requests ? "RTU" : "ASCII") + " over TCP)"),
                  std::string::npos)
            << r.Err;
        if (row.Requests) {
            EXPECT_EQ(RequestsIn(sim.Output(), false), row.Requests) << what;
        }
    }
    // A serial line's broadcast through the gateway: sent, not awaited.
    TSimulator sim({"--tcp", "--port", "0", "--slave", "17", "--tcp-framing", "rtu"});
    tagRunResult r = RunProgram({QUENDA_POLL_PATH, "-m", "enc", "-a", "0", "-r", "20", "-p",
                                 std::to_string(sim.Port()), "127.0.0.1", "5"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("sent to all slaves (no answer expected)"), std::string::npos) << r.Out;
    r = RunProgram({QUENDA_POLL_PATH, "-m", "enc", "-1", "-a", "17", "-r", "20", "-p",
                    std::to_string(sim.Port()), "127.0.0.1"});
    EXPECT_EQ(r.Out, "[20]: 5\n") << r.Err;
    // --simulate starts the simulator with the same framing.
    r = RunProgram({QUENDA_POLL_PATH, "--simulate", "-m", "enc", "-1", "-r", "7", "-c", "1"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "[7]: 7\n");
    EXPECT_NE(r.Err.find("(RTU over TCP)"), std::string::npos) << r.Err;
}

} // namespace poll_options_test

// quenda-sim run as a program: several slaves, broadcast writes, faults on demand as the
// library reports them, memory presets, host names and IPv6, and a reason for every
// refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/pty_pair.h"
#include "fixtures/wait_until.h"
#include "process.h"

namespace sim_run_test {

namespace {

using TArgs = std::vector<std::string>;

tagRunResult PollAt(const TSimulator& sim, const TArgs& options, const TArgs& values = {},
                    const std::string& host = "127.0.0.1") {
    TArgs args = {QUENDA_POLL_PATH};
    if (sim.Port() > 0) {
        args.insert(args.end(), {"-p", std::to_string(sim.Port())});
    } else {
        args.insert(args.end(), {"-m", "rtu"});
    }
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(sim.Port() > 0 ? host : sim.Device());
    args.insert(args.end(), values.begin(), values.end());
    return RunProgram(args);
}

struct tagFaultCase {
    TArgs Sim;
    TArgs Poll;
    int Status;
    const char* Shown;  // in quenda-poll's output (standard output, then standard error)
    const char* Logged; // in the simulator's --log
};

} // namespace

TEST(SimRun, FaultsOnDemandAsTheLibraryReportsThem) {
    const tagFaultCase cases[] = {
        {{"--drop", "1"},
         {"-1", "--timeout-ms", "50", "-n", "2"},
         1,
         "4120: no valid answer",
         "fault   dropped: no answer"},
        {{"--exception", "2@100:110"},
         {"-1", "-r", "105", "--timeout-ms", "50", "-n", "1", "--trace"},
         1,
         "received 00 01 00 00 00 03 01 83 02",
         "fault   exception 2"},
        {{"--exception", "2@100:110"},
         {"-1", "-r", "111"},
         0,
         "[111]: 111",
         "answer  0001000000050103"},
        {{"--exception", "4"},
         {"-1", "-t", "0"},
         1,
         "8140: exception 4: slave device failure from slave 1 (function 1)",
         "answer  000100000003018104"},
        {{"--corrupt", "1"},
         {"-1", "--timeout-ms", "50", "-n", "1"},
         1,
         "4120:",
         "fault   corrupt"},
        {{"--rtu", "--corrupt", "1"},
         {"-1", "-P", "none", "--timeout-ms", "50", "-n", "1"},
         1,
         "4120:",
         "fault   corrupt"},
        {{"--delay", "300"},
         {"-1", "--timeout-ms", "100", "-n", "1"},
         1,
         "4120:",
         "fault   delay 300 ms"},
        // 100..150 ms: always logged as "delay 1.. ms" (with a jitter of 100, 200 ms could be
        // drawn).
        {{"--delay", "100:50"}, {"-1", "-r", "9"}, 0, "[9]: 9", "fault   delay 1"},
    };
    for (const auto& c : cases) {
        TArgs simArgs = {"--log"};
        simArgs.insert(simArgs.end(), c.Sim.begin(), c.Sim.end());
        if (c.Sim[0] != "--rtu") simArgs.insert(simArgs.end(), {"--port", "0"});
        TSimulator sim(simArgs);
        tagRunResult r = PollAt(sim, c.Poll);
        std::string what = ::testing::PrintToString(c.Sim) + ::testing::PrintToString(c.Poll);
        EXPECT_EQ(r.Status, c.Status) << what << r.Err;
        EXPECT_NE((r.Out + r.Err).find(c.Shown), std::string::npos) << what << r.Out << r.Err;
        EXPECT_NE(sim.Stop().find(c.Logged), std::string::npos) << what;
    }
}

int CountOf(const std::string& text, const std::string& pattern) {
    std::regex re(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

TEST(SimRun, SeveralSlavesHaveTheirOwnMemoryAndABroadcastReachesAll) {
    TSimulator sim({"--port", "0", "--log", "--slave", "1,3:4"});
    EXPECT_EQ(PollAt(sim, {"-a", "3", "-r", "10"}, {"777"}).Status, 0);
    EXPECT_EQ(PollAt(sim, {"-1", "-a", "3", "-r", "10"}).Out, "[10]: 777\n");
    EXPECT_EQ(PollAt(sim, {"-1", "-a", "4", "-r", "10"}).Out, "[10]: 10\n");
    tagRunResult other = PollAt(sim, {"-1", "-a", "2", "--timeout-ms", "50", "-n", "1"});
    EXPECT_NE(other.Err.find("4120: no valid answer from slave 2"), std::string::npos) << other.Err;
    // Slave 0 on a serial line: every slave carries the write out, none answers.
    TSimulator bus({"--rtu", "--log", "--slave", "1,3:4"});
    size_t before = bus.Output().size();
    PollAt(bus, {"-a", "0", "-r", "20", "--timeout-ms", "50", "-n", "1"}, {"4242"});
    std::string log = bus.Output().substr(before);
    EXPECT_NE(log.find("broadcast applied to 3 slaves, no answer"), std::string::npos) << log;
    EXPECT_EQ(log.find("answer  "), std::string::npos) << log;
    for (const char* slave : {"1", "3", "4"})
        EXPECT_EQ(PollAt(bus, {"-1", "-a", slave, "-r", "20"}).Out, "[20]: 4242\n") << slave;
}

// On TCP unit 0 is no broadcast: the device itself (its first slave) answers, once.
TEST(SimRun, OnTcpUnitZeroIsAnsweredByTheDeviceItself) {
    TSimulator sim({"--port", "0", "--log", "--slave", "1,3"});
    auto start = std::chrono::steady_clock::now();
    tagRunResult write = PollAt(sim, {"-a", "0", "-r", "400"}, {"7"});
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took.count(), 1.0); // not after the time-outs of an answer that never comes
    EXPECT_EQ(write.Status, 0) << write.Err;
    EXPECT_EQ(write.Out, "wrote 1 register from address 400 of slave 0\n");
    std::string log = sim.Output();
    EXPECT_EQ(CountOf(log, "\nrequest 0001000000060006018F0007\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "\nanswer  0001000000060006018F0007\n"), 1) << log;
    EXPECT_EQ(log.find("broadcast"), std::string::npos) << log;
    const std::pair<const char*, const char*> reads[] = {
        {"0", "[400]: 7\n"}, {"1", "[400]: 7\n"}, {"3", "[400]: 400\n"}};
    for (const auto& read : reads)
        EXPECT_EQ(PollAt(sim, {"-1", "-a", read.first, "-r", "400"}).Out, read.second)
            << read.first;
}

// A pseudo-terminal reads back as 8 bits without parity whatever it was given: the
// simulator starts on it again with its default even parity, and answers there.
TEST(SimRun, StartsAgainOnTheSamePseudoTerminalWithEvenParity) {
    TPtyPair pty;
    for (int run = 1; run <= 2; ++run) {
        TSimulator sim({"--rtu", "--device", pty.SlavePath()});
        ASSERT_NE(sim.Output().find("serial line on " + pty.SlavePath() + ","), std::string::npos)
            << "run " << run;
        pty.Write(std::string("\x01\x03\x00\x04\x00\x01\xC5\xCB", 8)); // register 5
        EXPECT_EQ(pty.Read(7, 2000).substr(0, 5), std::string("\x01\x03\x02\x00\x05", 5))
            << "run " << run;
    }
}

TEST(SimRun, MemoryPresetsFromAFile) {
    TTempFile presets("# area address values\n"
                      "holding 100 1 0xFFFF -2\n"
                      "4 200 42\n"
                      "input 5 500   # a comment\n"
                      "coils 7 1 1 0\n"
                      "discrete 2 1\n");
    TSimulator sim({"--port", "0", "--memory", presets.Path()});
    const std::pair<TArgs, const char*> reads[] = {
        {{"-r", "100", "-c", "3"}, "[100]: 1\n[101]: 65535\n[102]: 65534\n"},
        {{"-r", "200"}, "[200]: 42\n"},
        {{"-t", "3", "-r", "5"}, "[5]: 500\n"},
        {{"-t", "0", "-r", "7", "-c", "3"}, "[7]: 1\n[8]: 1\n[9]: 0\n"},
        {{"-t", "1", "-r", "2"}, "[2]: 1\n"},
    };
    for (const auto& read : reads) {
        TArgs options = read.first;
        options.push_back("-1");
        EXPECT_EQ(PollAt(sim, options).Out, read.second) << options[1];
    }
}

// --tcp-framing: RTU or ASCII on the TCP socket, as through a serial gateway, with the serial
// rules: slave 0 is a broadcast that every slave carries out and none answers. The library
// in the same framing is the master; a typed preset shows its order on the wire.
TEST(SimRun, AnswersInSerialFramingOverTcp) {
    TTempFile presets("holding 100 float:ABCD 1.5\nholding 102 string:BADC Hi\n");
    const struct {
        const char* Name;
        int Mode; // the TCP framing option's: ASCII 1, RTU 2
        const char* Started;
    } framings[] = {{"rtu", 2, "RTU over TCP on 127.0.0.1 port "},
                    {"ascii", 1, "ASCII over TCP on 127.0.0.1 port "}};
    for (const auto& f : framings) {
        TSimulator sim({"--port", "0", "--tcp-framing", f.Name, "--slave", "1,3", "--log",
                        "--memory", presets.Path()});
        EXPECT_NE(sim.Output().find(f.Started), std::string::npos) << sim.Output();
        TModbusMaster m;
        ASSERT_TRUE(m.SetOption(OptTcpFraming, f.Mode));
        ASSERT_TRUE(m.SetOption(OptBroadcast, 1));
        ASSERT_TRUE(m.SetParam(2, "127.0.0.1", sim.Port(), 500, 10, 1));
        ASSERT_TRUE(m.OpenComm());
        ASSERT_TRUE(WaitUntil([&] { return m.IsOpened(); }, 2000)) << f.Name;
        ByteString data;
        EXPECT_EQ(m.ExecuteRequest(f.Mode, 3, 3, 100, 3, data), 0) << f.Name;
        EXPECT_EQ(Hex(data), Hex(Bytes({0x3F, 0xC0, 0x00, 0x00, 'i', 'H'}))) << f.Name;
        data = Bytes({0x10, 0x92});
        EXPECT_EQ(m.ExecuteRequest(f.Mode, 0, 6, 20, 1, data, true), 0) << f.Name;
        for (int slave : {1, 3}) {
            data.clear();
            EXPECT_EQ(m.ExecuteRequest(f.Mode, slave, 3, 20, 1, data), 0) << f.Name;
            EXPECT_EQ(Hex(data), "10 92") << f.Name << " slave " << slave;
        }
        // Slave 2 is not there: silence, as on a bus.
        EXPECT_EQ(m.ExecuteRequest(f.Mode, 2, 3, 20, 1, data), 120) << f.Name;
        m.CloseComm();
        const std::string log = sim.Stop();
        EXPECT_EQ(CountOf(log, "broadcast applied to 2 slaves, no answer"), 1) << log;
    }
}

TEST(SimRun, ListensOnHostNamesAndIpv6) {
    TSimulator v6({"--port", "0", "--host", "::1"});
    EXPECT_EQ(PollAt(v6, {"-1", "-r", "8"}, {}, "::1").Out, "[8]: 8\n");
    TSimulator named({"--port", "0", "--host", "localhost"});
    EXPECT_GT(named.Port(), 0);
}

TEST(SimRun, EveryRefusalSaysWhy) {
    TSimulator busy({"--port", "0"});
    std::string used = std::to_string(busy.Port());
    TTempFile badMemory("holding 1 2\ncoils 5 7\n");
    const struct {
        TArgs Args;
        int Status;
        std::string Reason;
    } cases[] = {
        {{"--rtu", "--device", "/dev/null"},
         1,
         "cannot serve on /dev/null: it is not a serial device"},
        {{"--rtu", "--device", "/dev/quenda-missing"},
         1,
         "cannot open /dev/quenda-missing: No such file or directory"},
        {{"--host", "127.0.0.1", "--port", used}, 1, "port " + used + ": Address already in use"},
        {{"--host", "192.0.2.1"}, 1, "cannot listen on 192.0.2.1 port 5020: Cannot assign"},
        {{"--slave", "0"}, 2, "bad slave list '0'"},
        {{"--slave", "3:1"}, 2, "bad slave list '3:1'"},
        {{"--parity", "x"}, 2, "bad value for --parity: 'x' (none, even, odd, mark or space)"},
        {{"--drop", "2"}, 2, "--drop takes a probability 0..1"},
        {{"--tcp-framing", "enc"}, 2, "bad value for --tcp-framing: 'enc' (tcp, rtu or ascii)"},
        {{"--memory", badMemory.Path()}, 2, "line 2: '7' is no bit (0 or 1)"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--port"}, 2, "option --port needs a value"},
        {{"5020"}, 2, "unexpected argument '5020'"},
    };
    for (const auto& c : cases) {
        TArgs args = {QUENDA_SIM_PATH, "--duration", "2"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        tagRunResult r = RunProgram(args, 5000);
        EXPECT_EQ(r.Status, c.Status) << c.Reason;
        EXPECT_NE(r.Err.find(c.Reason), std::string::npos) << r.Err;
    }
}

TEST(SimRun, MarkAndSpaceParityOnASerialLine) {
    for (const char* parity : {"mark", "space"}) {
        TSimulator sim({"--rtu", "--parity", parity});
        ASSERT_FALSE(sim.Device().empty());
        EXPECT_EQ(PollAt(sim, {"-1", "-P", parity, "-r", "5"}).Out, "[5]: 5\n") << parity;
    }
}

} // namespace sim_run_test

// How a run of quenda-poll behaves for a person at the keyboard: the poll rate, what it
// shows for values it has not read, how it rides out a slave's restart, exception answers
// in words, the broadcast report, clean CSV beside a trace, how Ctrl-C and --duration end
// it, why a serial device does not open, and the --help examples.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace poll_run_test {

namespace {

using TArgs = std::vector<std::string>;
using TClock = std::chrono::steady_clock;

TArgs PollTcp(const TSimulator& sim, const TArgs& options) {
    TArgs args = {QUENDA_POLL_PATH, "-p", std::to_string(sim.Port())};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("127.0.0.1");
    return args;
}

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Waits (bounded) until the background program's output from offset on contains text.
template <typename TProgram>
bool WaitForOutput(const TProgram& program, const std::string& text, int timeoutMs,
                   size_t from = 0) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (program.Output().find(text, from) != std::string::npos) return true;
        usleep(20000);
    }
    return false;
}

// Stops the simulator a live poll of register 20 reads and waits until the poll marks
// the value stale; the offset of the poll's output from the outage on.
size_t LoseTheSlave(std::unique_ptr<TSimulator>& sim, TBackground& poll) {
    EXPECT_TRUE(WaitForOutput(poll, "on-line, no error, errors 0", 5000)) << poll.Output();
    sim.reset();
    EXPECT_TRUE(WaitForOutput(poll, "[20] 20 (stale)", 5000)) << poll.Output();
    return poll.Output().size();
}

int CountOf(const std::string& text, const std::string& pattern) {
    std::regex re(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// A path that names the pseudo-terminal of the moment, as a udev rule names an adapter.
void PointLink(const std::string& link, const std::string& device) {
    unlink(link.c_str());
    ASSERT_EQ(symlink(device.c_str(), link.c_str()), 0) << link;
}

} // namespace

// -l is the poll rate: a cycle every interval, counted in the simulator's log, and one
// display line per cycle (and one at the stop). A block the slave refuses is asked for
// again at that rate too, while the slave counts as on-line.
TEST(PollToolRun, TheIntervalIsThePollRate) {
    const struct {
        TArgs Sim;
        TArgs Poll;
        int Requests;
        const char* Shown;
    } cases[] = {
        {{}, {"-l", "200", "--duration", "3", "-r", "1", "-c", "2"}, 15, "on-line, no error"},
        {{}, {"-l", "1000", "--duration", "3", "-r", "1", "-c", "2"}, 3, "on-line, no error"},
        {{"--exception", "2@500:599"},
         {"-l", "200", "--duration", "1", "-r", "598", "-c", "4"},
         5,
         "on-line, the slave refuses (1140): exception 2: illegal data address from slave 1 "
         "(function 3), errors "},
    };
    for (const auto& c : cases) {
        TArgs simArgs = {"--tcp", "--port", "0", "--log"};
        simArgs.insert(simArgs.end(), c.Sim.begin(), c.Sim.end());
        TSimulator sim(simArgs);
        tagRunResult r = RunProgram(PollTcp(sim, c.Poll));
        std::string what = ::testing::PrintToString(c.Poll);
        int requests = CountOf(sim.Stop(), "\nrequest ");
        EXPECT_LE(std::abs(requests - c.Requests), 1) << what << ": " << requests;
        EXPECT_LE(std::abs(CountOf(r.Out, "\n") - (requests + 1)), 1) << what << "\n" << r.Out;
        EXPECT_NE(r.Out.find(c.Shown), std::string::npos) << what << "\n" << r.Out;
    }
}

TEST(PollToolRun, ValuesNeverReadShowAsADash) {
    TSimulator sim({"--tcp", "--port", "0"}); // slave 1 only: slave 2 never answers
    for (const char* type : {"uint16", "double"}) {
        tagRunResult r =
            RunProgram(PollTcp(sim, {"-a", "2", "-T", type, "-r", "13", "--timeout-ms", "20", "-n",
                                     "1", "--duration", "0.6", "-i", "150"}));
        EXPECT_EQ(r.Status, 1);
        std::istringstream lines(r.Out);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count)
            EXPECT_TRUE(std::regex_search(line, std::regex(": \\[13\\] - \\((unread|failed)\\)$")))
                << type << ": " << line;
        EXPECT_GE(count, 2) << r.Out;
    }
}

TEST(PollToolRun, ReconnectsByItselfWhenTheSlaveComesBack) {
    auto sim = std::make_unique<TSimulator>(TArgs{"--tcp", "--port", "0"});
    TBackground poll(PollTcp(*sim, {"-r", "20", "-i", "100", "--duration", "20"}));
    TArgs samePort = {"--tcp", "--port", std::to_string(sim->Port())};
    size_t outage = LoseTheSlave(sim, poll);
    sim = std::make_unique<TSimulator>(samePort);
    // Within the reconnection interval (1 s) and a little more.
    EXPECT_TRUE(WaitForOutput(poll, " on-line, ", 2500, outage)) << poll.Output();
    ASSERT_TRUE(WaitForOutput(poll, ": [20] 20\n", 1000, outage)) << poll.Output();
    poll.Signal(SIGINT);
    EXPECT_EQ(poll.WaitExit(5000), 0) << poll.Errors();
}

TEST(PollToolRun, ASerialLineThatHangsUpIsOpenedAgainAndItsErrorNamed) {
    auto sim = std::make_unique<TSimulator>(TArgs{"--rtu"});
    TTempFile link("");
    PointLink(link.Path(), sim->Device());
    TBackground poll(
        {QUENDA_POLL_PATH, "-m", "rtu", "-r", "20", "-i", "100", "--duration", "20", link.Path()});
    size_t outage = LoseTheSlave(sim, poll);
    PointLink(link.Path(), "/dev/quenda-missing"); // the adapter is away
    EXPECT_TRUE(WaitForOutput(poll, "serial device error: No such file or directory", 2500, outage))
        << poll.Output();
    sim = std::make_unique<TSimulator>(TArgs{"--rtu"});
    PointLink(link.Path(), sim->Device());
    // Back on-line, the outage's error is named as the last one, not as if it were current.
    EXPECT_TRUE(WaitForOutput(poll,
                              " on-line, last error 2: serial device error: No such file or "
                              "directory, errors ",
                              2500, outage))
        << poll.Output();
    EXPECT_TRUE(WaitForOutput(poll, ": [20] 20\n", 2500, outage)) << poll.Output();
    poll.Signal(SIGINT);
    EXPECT_EQ(poll.WaitExit(5000), 0) << poll.Errors();
}

TEST(PollToolRun, WithoutReconnectALostSlaveStaysLostAndItsValuesStale) {
    auto sim = std::make_unique<TSimulator>(TArgs{"--tcp", "--port", "0"});
    TBackground poll(
        PollTcp(*sim, {"--no-reconnect", "-r", "20", "-i", "100", "--duration", "20"}));
    TArgs samePort = {"--tcp", "--port", std::to_string(sim->Port())};
    size_t outage = LoseTheSlave(sim, poll);
    sim = std::make_unique<TSimulator>(samePort);
    usleep(1500000); // longer than the reconnection interval would be
    EXPECT_EQ(poll.Output().find(" on-line, ", outage), std::string::npos) << poll.Output();
    poll.Signal(SIGINT);
    EXPECT_EQ(poll.WaitExit(5000), 1);
    EXPECT_NE(poll.Errors().find("not on-line: the slave answered before"), std::string::npos)
        << poll.Errors();
    EXPECT_EQ(poll.Output().find("off-line, no error, errors 0, cycle 0 ms: [20] 20\n"),
              std::string::npos);
}

TEST(PollToolRun, AnExceptionAnswerIsShownInWordsAtOnce) {
    TSimulator sim({"--tcp", "--port", "0", "--exception", "2@500:599"});
    TSimulator odd({"--tcp", "--port", "0", "--exception", "7"}); // a code without words
    const struct {
        const TSimulator& Sim;
        TArgs Options;
        const char* Shown;
    } cases[] = {
        {sim,
         {"-1", "-r", "495", "-c", "10"},
         "quenda-poll: 4140: exception 2: illegal data address from slave 1 (function 3)\n"},
        {sim,
         {"-t", "4:float", "-r", "599", "--duration", "0.3", "-l", "100"},
         "quenda-poll: on-line, but the slave refuses (1140): exception 2: illegal data "
         "address from slave 1 (function 3)\n"},
        {odd, {"-1", "-t", "0", "-r", "3"}, "8140: exception 7 from slave 1 (function 1)\n"},
        {sim,
         {"--mask-write", "1,2", "-r", "500"},
         "quenda-poll: 21140: exception 2: illegal data address from slave 1 (function 22)\n"},
    };
    for (const auto& c : cases) {
        // The default time-out and attempts (1 s, 3) would take three seconds.
        auto start = TClock::now();
        tagRunResult r = RunProgram(PollTcp(c.Sim, c.Options));
        EXPECT_LT(SecondsSince(start), c.Options[0] == "-1" ? 1.0 : 1.3) << c.Shown;
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE((r.Out + r.Err).find(c.Shown), std::string::npos) << r.Out << r.Err;
    }
}

TEST(PollToolRun, ABroadcastOnASerialLineIsReportedAsSent) {
    TSimulator sim({"--rtu", "--log", "--slave", "1,2"});
    auto start = TClock::now();
    tagRunResult r =
        RunProgram({QUENDA_POLL_PATH, "-m", "rtu", "-a", "0", "-r", "20", sim.Device(), "4242"});
    EXPECT_LT(SecondsSince(start), 1.0); // not after the time-outs of an awaited answer
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "wrote 1 register from address 20, sent to all slaves (no answer expected)\n");
    tagRunResult back = RunProgram(
        {QUENDA_POLL_PATH, "-q", "-1", "-m", "rtu", "-a", "2", "-r", "20", sim.Device()});
    EXPECT_EQ(back.Out, "[20]: 4242\n") << back.Err;
    std::string log = sim.Stop();
    // Sent once: the slaves carry a broadcast out as often as it comes.
    std::regex broadcast("\nrequest 00[0-9A-F]+\nbroadcast applied to 2 slaves, no answer\n");
    auto sent = std::distance(std::sregex_iterator(log.begin(), log.end(), broadcast),
                              std::sregex_iterator());
    EXPECT_EQ(sent, 1) << log;
}

TEST(PollToolRun, CsvStaysCleanWithTheTraceOnStandardError) {
    TSimulator sim({"--tcp", "--port", "0"});
    tagRunResult r = RunProgram(
        PollTcp(sim, {"--csv", "--trace", "-r", "7", "-c", "2", "--duration", "0.5", "-l", "100"}));
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::istringstream lines(r.Out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "seconds,online,error,errors,cycle_ms,7,8");
    std::vector<double> seconds;
    for (; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, std::regex("[0-9.]+,1,0,0,[0-9]+,7,8"))) << line;
        seconds.push_back(std::atof(line.c_str()));
    }
    ASSERT_GE(seconds.size(), 3u) << r.Out;
    EXPECT_TRUE(std::regex_search(r.Err, std::regex("[0-9]+\\.[0-9]{6} sent     [0-9A-F ]+\n")))
        << r.Err;
    // One row per interval, and the state at the stop once, not again a moment later.
    EXPECT_LE(seconds.size(), 6u) << r.Out;
    EXPECT_GE(seconds.back() - seconds[seconds.size() - 2], 0.04) << r.Out;
}

// -1 --csv: one row of the live poll's CSV.
TEST(PollToolRun, OnceWithCsvWritesOneRow) {
    TSimulator sim({"--tcp", "--port", "0"});
    tagRunResult r = RunProgram(PollTcp(sim, {"-1", "--csv", "-T", "int16,float", "-r", "7"}));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(std::regex_match(
        r.Out, std::regex("seconds,online,error,errors,cycle_ms,7\n[0-9.]+,1,0,0,[0-9]+,7\n")))
        << r.Out;
    r = RunProgram(PollTcp(sim, {"-1", "--csv", "-T", "int16,float", "-r", "10", "-c", "2"}));
    EXPECT_TRUE(std::regex_match(r.Out, std::regex("seconds,online,error,errors,cycle_ms,10,11\n"
                                                   "[0-9.]+,1,0,0,[0-9]+,10,3.141593\n")))
        << r.Out;
}

// A slave that drops every request: its request would wait 3 x 5 s. The first Ctrl-C
// closes the channel under it, live and with -1.
TEST(PollToolRun, CtrlCAbandonsAWaitingRequestAtOnce) {
    const std::pair<TArgs, const char*> modes[] = {
        {{"-l", "100"}, "quenda-poll: not on-line: no answer yet\n"},
        {{"-1"}, "quenda-poll: stopped before the answer came\n"},
    };
    for (const auto& mode : modes) {
        TSimulator sim({"--tcp", "--port", "0", "--log", "--drop", "1"});
        TArgs options = {"-o", "5", "-n", "3"};
        options.insert(options.end(), mode.first.begin(), mode.first.end());
        TBackground poll(PollTcp(sim, options));
        ASSERT_TRUE(WaitForOutput(sim, "dropped", 5000)) << sim.Output();
        auto start = TClock::now();
        poll.Signal(SIGINT);
        int status = poll.WaitExit(3000);
        EXPECT_LT(SecondsSince(start), 0.8) << mode.first[0];
        EXPECT_EQ(status, 1);
        EXPECT_NE(poll.Errors().find("quenda-poll: stopping (Ctrl-C again ends at once)\n"),
                  std::string::npos)
            << poll.Errors();
        EXPECT_NE(poll.Errors().find(mode.second), std::string::npos) << poll.Errors();
    }
}

// The live poll ends at the deadline (its waiting request abandoned); a -1 request that
// waits is cut half a second after it. Either way well before the 3 s time-out, which is what
// the bound tells apart: a loaded sanitizer run takes up to a second to start and end a tool.
TEST(PollToolRun, DurationBoundsARunWhoseRequestWaitsLonger) {
    TSimulator sim({"--tcp", "--port", "0", "--delay", "4000"});
    const std::pair<TArgs, const char*> modes[] = {
        {{"-1"}, "stopped after --duration 0.5 s while a request was still waiting"},
        {{"-i", "200"}, "quenda-poll: not on-line: no answer yet\n"},
    };
    for (const auto& mode : modes) {
        TArgs options = {"--timeout-ms", "3000", "--duration", "0.5"};
        options.insert(options.end(), mode.first.begin(), mode.first.end());
        auto start = TClock::now();
        tagRunResult r = RunProgram(PollTcp(sim, options));
        EXPECT_LT(SecondsSince(start), 2.0) << mode.first[0];
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(mode.second), std::string::npos) << r.Err;
    }
}

TEST(PollToolRun, ASerialDeviceThatDoesNotOpenSaysWhy) {
    tagRunResult r = RunProgram({QUENDA_POLL_PATH, "-1", "-m", "rtu", "/dev/quenda-missing"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("/dev/quenda-missing: no such device"), std::string::npos) << r.Err;
    r = RunProgram({QUENDA_POLL_PATH, "-1", "-m", "rtu", "/dev/null"});
    EXPECT_NE(r.Err.find("/dev/null: it is not a serial device"), std::string::npos) << r.Err;
    // In use: another program holds the device's lock.
    TSimulator sim({"--rtu"});
    int holder = open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    r = RunProgram({QUENDA_POLL_PATH, "-1", "-m", "rtu", sim.Device()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(sim.Device() + ": in use by another program"), std::string::npos) << r.Err;
    close(holder);
}

TEST(PollToolRun, ASerialDeviceWithoutPermissionNamesTheDialoutGroup) {
    // Root opens any device: the case needs an unprivileged user, here nobody.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to the user nobody";
    TArgs asNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    TArgs probe = asNobody;
    probe.insert(probe.end(), {QUENDA_POLL_PATH, "--version"});
    if (RunProgram(probe).Status != 0)
        GTEST_SKIP() << "nobody cannot run the build tree's quenda-poll here";
    TSimulator sim({"--rtu"}); // its pseudo-terminal belongs to root, mode 620
    TArgs args = asNobody;
    args.insert(args.end(), {QUENDA_POLL_PATH, "-1", "-m", "rtu", sim.Device()});
    tagRunResult r = RunProgram(args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(sim.Device() + ": no permission to open it (on Debian the user needs "
                                        "the dialout group"),
              std::string::npos)
        << r.Err;
}

TEST(PollToolRun, TheHelpExamplesRunAsShown) {
    std::string help = RunProgram({QUENDA_POLL_PATH, "--help"}).Out;
    TSimulator sim({"--tcp", "--port", "0"});
    std::regex example("\n  (quenda-poll [^\n(]*-p 5020 127\\.0\\.0\\.1[^\n(]*)");
    int run = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), example), end; it != end; ++it, ++run) {
        std::string line =
            std::regex_replace((*it)[1].str(), std::regex("5020"), std::to_string(sim.Port()));
        std::istringstream words(line);
        TArgs args;
        for (std::string word; words >> word;)
            args.push_back(word);
        args[0] = QUENDA_POLL_PATH;
        tagRunResult r = RunProgram(args);
        EXPECT_EQ(r.Status, 0) << line << "\n" << r.Err;
        if (line.find("3:float -r 11") != std::string::npos) {
            EXPECT_EQ(r.Out, "[11]: 3.141593\n");
        }
    }
    EXPECT_GE(run, 5);
}

// The live poll reads typed values through the library's getters, in the order -B,
// --byte-swap and --order give the channel, from input registers too.
TEST(PollToolRun, LiveTypedValuesComeInTheChosenOrder) {
    TTempFile presets("input 40001 float:ABCD 230.5 49.75\n"
                      "holding 500 uint64:DCBA 123456789012\n"
                      "holding 510 string:BADC Meter 7\n"
                      "holding 520 int32:CDAB -7\n"
                      "holding 530 string Volts, \"L1\"\n");
    TSimulator sim({"--tcp", "--port", "0", "--memory", presets.Path()});
    const struct {
        TArgs Options;
        const char* Shown;
    } cases[] = {
        {{"-B", "-t", "3:float", "-r", "40001", "-c", "2"}, "[40001] 230.5 [40003] 49.75\n"},
        {{"--order", "DCBA", "-t", "4:uint64", "-r", "500"}, "[500] 123456789012\n"},
        {{"--byte-swap", "-t", "4:string", "-r", "510", "-c", "4"}, "[510] Meter 7\n"},
        {{"-t", "4:int32", "-r", "520"}, "[520] -7\n"},
        {{"-T", "uint32", "-r", "520"}, "[520] 4294967289\n"},
        // A text holding CSV's separator and quote, quoted as CSV quotes.
        {{"-t", "4:string", "-r", "530", "-c", "6", "--csv"}, ",\"Volts, \"\"L1\"\"\"\n"},
    };
    for (const auto& c : cases) {
        TArgs options = c.Options;
        options.insert(options.end(), {"--duration", "0.5", "-i", "150"});
        tagRunResult r = RunProgram(PollTcp(sim, options));
        std::string what = ::testing::PrintToString(c.Options);
        EXPECT_EQ(r.Status, 0) << what << r.Err;
        const char* status =
            c.Options.back() == "--csv" ? ",1,0,0," : "on-line, no error, errors 0";
        EXPECT_NE(r.Out.find(status), std::string::npos) << what << r.Out;
        EXPECT_NE(r.Out.find(c.Shown), std::string::npos) << what << "\n" << r.Out;
    }
}

// Several slaves on one shared serial line, one of them dead: each slave's values under
// its state, the dead one left out of cycles with --skip (so asked far less often than the
// others), and named in the error.
TEST(PollToolRun, SeveralSlavesShowTheirStateAndADeadOneIsSkipped) {
    TSimulator sim({"--rtu", "--log", "--slave", "1,2"});
    tagRunResult r = RunProgram({QUENDA_POLL_PATH,
                                 "-m",
                                 "rtu",
                                 "-a",
                                 "1,2,3",
                                 "-r",
                                 "5",
                                 "-c",
                                 "2",
                                 "--skip",
                                 "5",
                                 "--timeout-ms",
                                 "50",
                                 "-n",
                                 "1",
                                 "-i",
                                 "100",
                                 "--duration",
                                 "1.5",
                                 sim.Device()});
    EXPECT_NE(r.Out.find("slave 1 (answers): [5] 5 [6] 6 slave 2 (answers): [5] 5 [6] 6 slave 3 "
                         "(skipped): [5] - (failed) [6] - (failed)\n"),
              std::string::npos)
        << r.Out;
    // On-line while any slave answers; each slave's values valid by its own answers.
    EXPECT_NE(r.Out.find("s on-line, last error 1120: read block failed: no valid answer from "
                         "slave 3 within 50 ms"),
              std::string::npos)
        << r.Out;
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("quenda-poll: no answer at the end from slave 3\n"), std::string::npos)
        << r.Err;
    std::string log = sim.Stop();
    int asked1 = CountOf(log, "request 010300040002"),
        asked3 = CountOf(log, "request 030300040002");
    EXPECT_GE(asked1, 5) << log;
    EXPECT_GE(asked3, 1) << log;
    EXPECT_LE(asked3 * 3, asked1) << log;
    // As CSV: a column per slave and address.
    TSimulator tcp({"--tcp", "--port", "0", "--slave", "1,2"});
    r = RunProgram(
        PollTcp(tcp, {"-a", "1:2", "-r", "5", "--csv", "--duration", "0.5", "-i", "150"}));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("seconds,online,error,errors,cycle_ms,1:5,2:5\n", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(",5,5\n"), std::string::npos) << r.Out;
}

// --rs485 asks the driver for its RS-485 mode: a pseudo-terminal has none, and the refusal
// is named; with the mode granted (a preloaded shim stands in for the driver) the line
// works as usual.
TEST(PollToolRun, Rs485ModeIsAskedOfTheDriver) {
    TSimulator sim({"--rtu"});
    tagRunResult r = RunProgram({QUENDA_POLL_PATH, "-1", "-m", "rtu", "--rs485", sim.Device()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find(sim.Device() + ": the device has no RS-485 mode (--rs485): error 25: "),
              std::string::npos)
        << r.Err;
    r = RunProgram({"/usr/bin/env", std::string("LD_PRELOAD=") + QUENDA_RS485_SHIM_PATH,
                    "ASAN_OPTIONS=verify_asan_link_order=0", QUENDA_POLL_PATH, "-1", "-m", "rtu",
                    "--rs485", sim.Device()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "[1]: 0\n");
}

} // namespace poll_run_test

// quenda-poll --in-flight: a live poll of three blocks sends all three before the first
// answer and shows the values it shows one block at a time; the range is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace poll_in_flight_test {

namespace {
using TArgs = std::vector<std::string>;

// The CSV rows' value columns (after seconds, online, error, errors, cycle_ms), of the rows
// that show every value (a row printed before the first cycle ended has empty columns).
std::vector<std::string> ValueRows(const std::string& csv) {
    std::vector<std::string> rows;
    std::istringstream lines(csv);
    const std::regex row("[0-9.]+,1,0,0,[0-9]+,(.*)");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, m, row)) continue;
        const std::string values = m[1];
        if (values.find(",,") == std::string::npos && values.back() != ',') rows.push_back(values);
    }
    return rows;
}

// How many frames the trace shows sent before the first chunk received.
int SentBeforeFirstAnswer(const std::string& trace) {
    std::istringstream lines(trace);
    int sent = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" received ") != std::string::npos) break;
        if (line.find(" sent ") != std::string::npos) ++sent;
    }
    return sent;
}

TEST(PollToolInFlight, SendsTheBlocksTogetherAndShowsTheSameValues) {
    TSimulator sim({"--tcp", "--port", "0"});
    std::vector<std::string> rows[2];
    const int inFlight[] = {1, 4};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(inFlight[i]);
        // 300 registers: blocks of 123, 123 and 54, a cycle every 0.4 s. Where the run's end
        // finds a request waiting (a loaded machine, a sanitizer build) the tool says so and
        // ends with 1; the rows before tell what this test checks.
        const tagRunResult r =
            RunProgram({QUENDA_POLL_PATH, "-p", std::to_string(sim.Port()), "--csv", "--trace",
                        "-r", "1", "-c", "300", "--in-flight", std::to_string(inFlight[i]),
                        "--duration", "1.5", "-l", "400", "127.0.0.1"});
        EXPECT_TRUE(r.Status == 0 ||
                    (r.Status == 1 && r.Err.find("stopped after --duration") != std::string::npos))
            << r.Status << r.Err;
        EXPECT_EQ(SentBeforeFirstAnswer(r.Err), inFlight[i] == 1 ? 1 : 3) << r.Err;
        rows[i] = ValueRows(r.Out);
        ASSERT_FALSE(rows[i].empty()) << r.Out;
    }
    EXPECT_EQ(rows[1].front(), rows[0].front());
    EXPECT_EQ(std::count(rows[1].front().begin(), rows[1].front().end(), ','), 299);
}

TEST(PollToolInFlight, RefusesAValueOutsideItsRange) {
    for (const char* value : {"0", "17", "x"}) {
        const tagRunResult r = RunProgram({QUENDA_POLL_PATH, "--in-flight", value, "host"});
        EXPECT_EQ(r.Status, 2) << value;
        EXPECT_NE(
            r.Err.find(std::string("bad value for --in-flight: '") + value + "' (1..16 blocks)"),
            std::string::npos)
            << r.Err;
    }
}
} // namespace

} // namespace poll_in_flight_test

// The README's quenda-poll and quenda-sim sessions: each "$ quenda-sim ... &" line starts
// a simulator (on a free port where the README says 5020), each "$ quenda-poll ..." line
// runs against it and must print the lines that follow it (standard error, then standard
// output, with the port shown as 5020).
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace readme_test {

namespace {

using TArgs = std::vector<std::string>;

struct tagCommand {
    TArgs Args; // without the program
    bool Simulator = false;
    std::string Expected;
};

const char* const SessionMarker = "<!-- session checked by tests/tools/readme_test.cpp -->";

// The sessions' commands in the order the README gives them.
std::vector<tagCommand> ReadSessions() {
    std::string readme = ReadText(std::string(QUENDA_SOURCE_DIR) + "/README.md");
    std::vector<tagCommand> commands;
    for (size_t at = readme.find(SessionMarker); at != std::string::npos;
         at = readme.find(SessionMarker, at + 1)) {
        size_t start = readme.find('\n', readme.find("```", at)) + 1;
        std::istringstream lines(readme.substr(start, readme.find("```", start) - start));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("$ ", 0) != 0) {
                if (!commands.empty()) commands.back().Expected += line + "\n";
                continue;
            }
            tagCommand c;
            std::istringstream words(line.substr(2));
            std::string program;
            words >> program;
            c.Simulator = program == "quenda-sim";
            for (std::string word; words >> word;)
                if (word != "&") c.Args.push_back(word);
            commands.push_back(c);
        }
    }
    return commands;
}

std::string Replace(const std::string& text, const std::string& from, const std::string& to) {
    return std::regex_replace(text, std::regex(from), to);
}

} // namespace

TEST(Readme, ToolSessionsPrintWhatTheReadmeShows) {
    std::vector<tagCommand> commands = ReadSessions();
    ASSERT_GE(commands.size(), 10u);
    std::unique_ptr<TBackground> sim;
    std::string port;
    for (const auto& c : commands) {
        std::string line = ::testing::PrintToString(c.Args);
        TArgs args = {c.Simulator ? QUENDA_SIM_PATH : QUENDA_POLL_PATH};
        for (const auto& word : c.Args)
            args.push_back(c.Simulator ? Replace(Replace(word, "^5020$", "0"), "^examples/",
                                                 QUENDA_SOURCE_DIR "/examples/")
                                       : Replace(word, "^5020$", port));
        if (c.Simulator) {
            args.insert(args.end(), {"--duration", "60"});
            sim.reset(); // the one before goes first
            sim = std::make_unique<TBackground>(args);
            std::smatch m;
            std::string first = sim->FirstLine();
            ASSERT_TRUE(std::regex_search(first, m, std::regex("port ([0-9]+)"))) << first;
            port = m[1];
            continue;
        }
        tagRunResult r = RunProgram(args);
        EXPECT_EQ(Replace(r.Err + r.Out, "port " + port + " ", "port 5020 "), c.Expected) << line;
    }
}

} // namespace readme_test

// The README's examples (C, C++, Python through ctypes) run against quenda-sim and print
// exactly what the README shows under each of them.
#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace examples_test {

namespace {

// The fenced block that follows the line "<!-- output of NAME -->" in the README.
std::string ReadmeOutput(const std::string& name) {
    std::string readme = ReadText(std::string(QUENDA_SOURCE_DIR) + "/README.md");
    size_t marker = readme.find("<!-- output of " + name + " -->");
    if (marker == std::string::npos) return "(no output shown for " + name + ")";
    size_t start = readme.find("```", marker);
    start = readme.find('\n', start) + 1;
    size_t end = readme.find("```", start);
    return readme.substr(start, end - start);
}

struct tagExample {
    const char* Name;
    std::vector<std::string> Command;
};

} // namespace

TEST(Examples, PrintWhatTheReadmeSays) {
    const tagExample examples[] = {
        {"examples/read_write.c", {QUENDA_EXAMPLE_C_PATH}},
        {"examples/poll_values.cpp", {QUENDA_EXAMPLE_CPP_PATH}},
        {"examples/read_inputs.py", {QUENDA_PYTHON, QUENDA_SOURCE_DIR "/examples/read_inputs.py"}},
    };
    for (const auto& e : examples) {
        // A sanitized library cannot be loaded into an interpreter that was not built so.
        bool python = std::string(e.Name).find(".py") != std::string::npos;
        if (python && std::string(QUENDA_SANITIZERS) != "") continue;
        TSimulator sim({"--tcp", "--port", "0"}); // fresh, static memory for each
        std::vector<std::string> args = e.Command;
        args.insert(args.end(), {"127.0.0.1", std::to_string(sim.Port())});
        if (std::string(e.Name).find(".py") != std::string::npos)
            args.push_back(QUENDA_LIBRARY_PATH);
        tagRunResult r = RunProgram(args);
        EXPECT_EQ(r.Status, 0) << e.Name << ": " << r.Err;
        EXPECT_EQ(r.Out, ReadmeOutput(e.Name)) << e.Name;
    }
}

} // namespace examples_test

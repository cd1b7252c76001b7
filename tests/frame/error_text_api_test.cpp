// The words of every code the README's tables list, from QUENDA_ErrorText, and the version.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "quenda.h"

namespace error_text_api_test {

namespace {

std::string Words(int32_t code, int32_t size = 512) {
    std::string text(static_cast<size_t>(size), '#');
    QUENDA_ErrorText(code, &text[0], size);
    return text.substr(0, text.find('\0'));
}

std::string Section(const std::string& heading) {
    std::ifstream file(std::string(QUENDA_SOURCE_DIR) + "/README.md");
    std::stringstream all;
    all << file.rdbuf();
    const std::string text = all.str();
    const size_t start = text.find("\n## " + heading);
    return start == std::string::npos ? ""
                                      : text.substr(start, text.find("\n## ", start + 1) - start);
}

// The numbers in the first column of a section's table rows ("| 103 / 104 |", "| 1007 |").
std::set<int32_t> FirstColumnCodes(const std::string& section) {
    std::set<int32_t> codes;
    const std::regex row(R"(\n\| *([0-9][0-9 /]*[0-9]|[0-9]) *\|)");
    const std::regex number("[0-9]+");
    for (std::sregex_iterator r(section.begin(), section.end(), row), end; r != end; ++r) {
        const std::string cell = (*r)[1];
        for (std::sregex_iterator n(cell.begin(), cell.end(), number); n != end; ++n)
            codes.insert(std::stoi(n->str()));
    }
    return codes;
}

void ExpectKnownWords(int32_t code) {
    const std::string words = Words(code);
    EXPECT_FALSE(words.empty()) << code;
    for (const char* unknown : {"unknown code", "unknown request error", "(no words for"})
        EXPECT_EQ(words.find(unknown), std::string::npos) << code << ": " << words;
}

} // namespace

TEST(ErrorText, EveryCodeTheReadmeListsHasWords) {
    const std::string codes = Section("Result and error codes");
    std::set<int32_t> requests;
    for (int32_t code : FirstColumnCodes(codes)) {
        if (code > 100 && code <= 148)
            requests.insert(code);
        else if (code < 4000)
            ExpectKnownWords(code);
    }
    ASSERT_GE(requests.size(), 35u) << "the request code table was not found";
    for (int32_t r : requests)
        for (int32_t base : {1000, 2000, 4000, 5000, 6000, 7000, 8000, 9000})
            ExpectKnownWords(base + r);
    for (int32_t base = 4000; base <= 9000; base += 1000)
        for (int32_t own = 1; own <= 6; ++own)
            ExpectKnownWords(base + own);
    // The extensions' requests: each base with every request code and its own codes.
    const std::pair<int32_t, std::vector<int32_t>> extensions[] = {{20000, {1, 2, 3, 4, 5, 6}},
                                                                   {21000, {4, 5, 6}},
                                                                   {22000, {1, 4, 5, 6}},
                                                                   {23000, {1, 4, 5, 6, 7}},
                                                                   {24000, {4, 5, 6}}};
    for (const auto& [base, owns] : extensions) {
        for (int32_t r : requests)
            ExpectKnownWords(base + r);
        for (int32_t own : owns)
            ExpectKnownWords(base + own);
    }
    std::set<int32_t> sockets = FirstColumnCodes(Section("Socket errors"));
    ASSERT_FALSE(sockets.empty());
    for (int32_t code : sockets)
        ExpectKnownWords(code);
    ExpectKnownWords(-1);
}

TEST(ErrorText, WordsOfTheKindsOfCode) {
    const struct {
        int32_t Code;
        const char* Words;
    } cases[] = {
        {0, "success"},
        {1120, "read block failed: no valid answer from the slave within the time-out after "
               "every attempt (time-out, exception or malformed answer)"},
        {2140, "write block failed: the slave answered with an exception"},
        {4004, "read holding registers: the channel is not open (not connected)"},
        {5115, "register data does not match the byte count (too many registers: 124 or more)"},
        {8002, "read coil status: answer with more than one data byte for 8 or fewer bits"},
        {5006, "write holding registers: the channel was stopped while the request waited"},
        {111, "connection refused: nothing listens on that port (ECONNREFUSED)"},
        {10061, "connection refused: nothing listens on that port (WSAECONNREFUSED)"},
        {23007, "read device identification: the slave still answered \"more follows\" after "
                "16 requests"},
        {22001, "report slave id: buffer too small for the answer's data"},
        {20002, "read/write registers: answer with an odd number of data bytes"},
        {23148, "device identification answer whose objects do not fill it exactly (a count or "
                "length that lies)"},
        {3000, "unknown code"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Words(c.Code), c.Words) << c.Code;
}

TEST(ErrorText, CutsToTheBufferAndReturnsTheWholeLength) {
    const int32_t length = QUENDA_ErrorText(4004, nullptr, 0);
    EXPECT_EQ(length, static_cast<int32_t>(Words(4004).size()));
    EXPECT_EQ(Words(4004, 5), "read");
    EXPECT_EQ(Words(4004, 1), "");
    char untouched = 'x';
    EXPECT_EQ(QUENDA_ErrorText(4004, &untouched, 0), length);
    EXPECT_EQ(untouched, 'x');
}

TEST(ErrorText, VersionIsTheProjectsAsOneNumber) {
    std::istringstream text(QUENDA_VERSION_TEXT);
    int major = 0, minor = 0, patch = 0;
    char dot = 0;
    text >> major >> dot >> minor >> dot >> patch;
    EXPECT_EQ(QUENDA_GetVersion(), major * 10000 + minor * 100 + patch);
}

} // namespace error_text_api_test

#include "code_text.h"

#include <cstring>

namespace {

// The words come from the file shared with the Python package (python/quenda/codes.tsv).
struct tagCodeWords {
    const char* Key;
    const char* Words;
};
const tagCodeWords CodeWords[] = {
#include "code_words.inc"
};

const char* Find(const std::string& key) {
    for (const auto& entry : CodeWords)
        if (key == entry.Key) return entry.Words;
    return nullptr;
}

// An entry the tool's logic relies on: its absence is a fault of the words file.
std::string Word(const std::string& key) {
    const char* words = Find(key);
    return words ? words : "(no words for " + key + ")";
}

std::string Fill(std::string text, const std::string& name, const std::string& value) {
    const std::string field = "{" + name + "}";
    size_t at = text.find(field);
    while (at != std::string::npos) {
        text.replace(at, field.size(), value);
        at = text.find(field, at + value.size());
    }
    return text;
}

// "exception 2: illegal data address from slave 1 (function 3)"; a code without words
// in the file is named by its number alone.
std::string Exception(const tagCodeContext& c) {
    int function = c.Exception >> 8, exception = c.Exception & 0xFF;
    const char* words = Find("exception." + std::to_string(exception));
    return "exception " + std::to_string(exception) + (words ? std::string(": ") + words : "") +
           " from slave " + std::to_string(c.Slave) + " (function " + std::to_string(function) +
           ")";
}

std::string Request(int code, const tagCodeContext& c) {
    if (code == 140 && c.Exception > 0) return Exception(c);
    if (code == 120) {
        std::string attempts = std::to_string(c.Attempts) + " " +
                               Word(c.Attempts == 1 ? "unit.attempt" : "unit.attempts");
        std::string text = Fill(Word("request.120"), "slave", std::to_string(c.Slave));
        return Fill(Fill(text, "timeout", std::to_string(c.Timeout)), "attempts", attempts);
    }
    const char* words = Find("request." + std::to_string(code));
    return words ? words : Fill(Word("request.unknown"), "code", std::to_string(code));
}

std::string DirectName(int base) {
    const char* words = Find("direct." + std::to_string(base));
    return words ? words : Word("direct.9000");
}

std::string DirectOwn(int base, int code) {
    bool registers = base <= 6000;
    bool write = base == 5000 || base == 9000;
    std::string key = "own." + std::to_string(code);
    if (code == 2) key += registers ? ".registers" : ".bits";
    if (code == 3) key += write ? ".write" : ".read";
    const char* words = Find(key);
    return words ? words : Word("own.unknown");
}

std::string Socket(int code) {
    const char* words = Find("socket." + std::to_string(code));
    return words ? words : Fill(Word("socket.other"), "reason", std::strerror(code));
}

} // namespace

std::string DescribeCode(int32_t code, const tagCodeContext& context) {
    std::string head = std::to_string(code) + ": ";
    if (code == 0 || code == -1 || code == 1007 || code == 2005)
        return head + Word("code." + std::to_string(code));
    if (code > 1100 && code <= 1140)
        return head + Fill(Word("block.1000"), "request", Request(code - 1000, context));
    if (code > 2100 && code <= 2140)
        return head + Fill(Word("block.2000"), "request", Request(code - 2000, context));
    if (code > 0 && code < 1000)
        return head + (context.Serial ? "serial device error: " + std::string(std::strerror(code))
                                      : Socket(code));
    if (code >= 4000 && code <= 9999) {
        int base = code / 1000 * 1000, rest = code % 1000;
        // A request code reads the same for every function; the tool says which it ran.
        if (rest > 100) return head + Request(rest, context);
        return head + DirectName(base) + ": " + DirectOwn(base, rest);
    }
    return head + Word("code.unknown");
}

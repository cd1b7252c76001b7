#include "code_text.h"

#include "code_words.h"
#include "quenda.h"
#include "serial_probe.h"

namespace {

// The words this tool fills in with what it knows of the request; every other code's words
// are the library's own (QUENDA_ErrorText), from the same words file.
using CodeWords::Fill;
using CodeWords::Find;
using CodeWords::Word;

std::string LibraryWords(int32_t code) {
    std::string text(static_cast<size_t>(QUENDA_ErrorText(code, nullptr, 0)) + 1, '\0');
    text.resize(
        static_cast<size_t>(QUENDA_ErrorText(code, &text[0], static_cast<int32_t>(text.size()))));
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

std::string NoAnswer(const tagCodeContext& c) {
    std::string attempts =
        std::to_string(c.Attempts) + " " + Word(c.Attempts == 1 ? "unit.attempt" : "unit.attempts");
    std::string text = Fill(Word("request.120"), "slave", std::to_string(c.Slave));
    return Fill(Fill(text, "timeout", std::to_string(c.Timeout)), "attempts", attempts);
}

// The request code within a block's or a direct request's code, 0 for none.
int RequestCode(int32_t code) {
    if ((code > 1100 && code <= 1140) || (code > 2100 && code <= 2140)) return code % 1000;
    // The direct requests' bases: 4000..9000, and 20000..24000 beyond the socket errors.
    bool direct = (code >= 4000 && code <= 9999) || (code >= 20000 && code <= 24999);
    if (direct && code % 1000 > 100) return code % 1000;
    return 0;
}

// The words of the request code as this tool can tell them, "" where the library's serve.
std::string RequestInContext(int request, const tagCodeContext& c) {
    if (request == 140 && c.Exception > 0) return Exception(c);
    if (request == 120) return NoAnswer(c);
    return "";
}

} // namespace

std::string DescribeCode(int32_t code, const tagCodeContext& context) {
    std::string head = std::to_string(code) + ": ";
    if (code > 0 && code < 1000 && context.Serial)
        return head + "serial device error: " + DeviceErrorText(code);
    std::string words = RequestInContext(RequestCode(code), context);
    if (words.empty()) return head + LibraryWords(code);
    if (code < 3000)
        return head + Fill(Word("block." + std::to_string(code / 1000 * 1000)), "request", words);
    return head + words;
}

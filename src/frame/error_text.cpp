#include "frame/error_text.h"

#include <cstring>

#include "code_words.h"

namespace {

// The words come from python/quenda/codes.tsv, the one file that quenda-poll and the
// Python package read too, so that all three say the same.
using CodeWords::Fill;
using CodeWords::Find;
using CodeWords::Word;

std::string Request(int code) {
    const char* words = Find("request." + std::to_string(code) + (code == 120 ? ".plain" : ""));
    return words ? words : Fill(Word("request.unknown"), "code", std::to_string(code));
}

// Own codes whose words depend on the request: a buffer sized by the quantity or by the
// answer, registers or bits, a read or a write.
std::string OwnKey(int base, int code) {
    std::string key = "own." + std::to_string(code);
    if (code == 1 && (base == 22000 || base == 23000)) key += ".answer";
    if (code == 2) key += base <= 6000 || base == 20000 ? ".registers" : ".bits";
    if (code == 3) key += base == 5000 || base == 9000 ? ".write" : ".read";
    return key;
}

std::string Direct(int base, int code) {
    const char* name = Find("direct." + std::to_string(base));
    const char* own = Find(OwnKey(base, code));
    return std::string(name ? name : Word("direct.9000")) + ": " +
           (own ? own : Word("own.unknown"));
}

// Linux's errno values below 1000, Winsock's from 10000.
std::string Socket(int code) {
    const char* words = Find("socket." + std::to_string(code));
    if (words) return words;
    if (code >= 10000) return Fill(Word("socket.winsock"), "code", std::to_string(code));
    return Fill(Word("socket.other"), "reason", std::strerror(code));
}

} // namespace

std::string ErrorWords(int32_t code) {
    if (code == 0 || code == -1 || code == 1007 || code == 2005)
        return Word("code." + std::to_string(code));
    // A block's code is its base plus any request code (101 on).
    for (int32_t base : {1000, 2000})
        if (code > base + 100 && code < base + 200)
            return Fill(Word("block." + std::to_string(base)), "request", Request(code - base));
    if ((code > 0 && code < 1000) || (code >= 10000 && code < 12000)) return Socket(code);
    // The six requests' bases, then those of the extensions' requests.
    if ((code >= 4000 && code <= 9999) || (code >= 20000 && code <= 24999)) {
        const int base = code / 1000 * 1000, rest = code % 1000;
        return rest > 100 ? Request(rest) : Direct(base, rest);
    }
    return Word("code.unknown");
}

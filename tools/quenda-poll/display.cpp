#include "display.h"

#include <cstdio>

#include "channel.h"
#include "code_text.h"

namespace {

// The words of code without the number in front ("4140: exception 2: ...").
std::string WordsOnly(int32_t code, const tagCodeContext& context) {
    std::string text = DescribeCode(code, context);
    return text.substr(text.find(": ") + 2);
}

bool SeveralSlaves(const tagSnapshot& s) {
    return s.SlaveStates.size() > 1;
}

// The state of the slave of value i when it is the first of that slave's values, else null.
const char* SlaveHeading(const tagSnapshot& s, size_t i) {
    if (!SeveralSlaves(s) || (i > 0 && s.Slaves[i] == s.Slaves[i - 1])) return nullptr;
    for (const auto& slave : s.SlaveStates)
        if (slave.first == s.Slaves[i]) return SlaveStateName(slave.second);
    return "?";
}

std::string SlavesText(const tagPollOptions& o) {
    std::string text = o.Slaves.size() > 1 ? "slaves " : "slave ";
    for (size_t i = 0; i < o.Slaves.size(); ++i)
        text += (i ? "," : "") + std::to_string(o.Slaves[i]);
    return text;
}

void RenderTable(const tagPollOptions& o, const tagSnapshot& s, bool first) {
    // Home the cursor and overwrite, clearing each line's tail: no flicker, no scrolling.
    std::printf(first ? "\033[H\033[2J" : "\033[H");
    std::printf("quenda-poll: %s, %s at %s\033[K\n", SlavesText(o).c_str(), AreaName(o.Area),
                DescribeTarget(o).c_str());
    std::printf("%s | %s | errors %d | cycle %d ms | %.1f s\033[K\n",
                s.OnLine ? "on-line" : "OFF-LINE", StatusText(o, s).c_str(), s.ErrorCount,
                s.CycleMs, s.Seconds);
    std::printf("\033[K\n%8s  %-24s %s\033[K\n", "address", "value", "state");
    for (size_t i = 0; i < s.Values.size(); ++i) {
        if (const char* heading = SlaveHeading(s, i))
            std::printf("slave %d: %s\033[K\n", s.Slaves[i], heading);
        std::printf("%8d  %-24s %s\033[K\n", s.Addresses[i], s.Values[i].c_str(),
                    StateName(s.States[i]));
    }
    std::printf("\033[J(Ctrl-C stops)\n");
}

void RenderPlain(const tagPollOptions& o, const tagSnapshot& s) {
    if (!o.Quiet)
        std::printf("%.1f s %s, %s, errors %d, cycle %d ms:", s.Seconds,
                    s.OnLine ? "on-line" : "off-line", StatusText(o, s).c_str(), s.ErrorCount,
                    s.CycleMs);
    for (size_t i = 0; i < s.Values.size(); ++i) {
        if (const char* heading = SlaveHeading(s, i))
            std::printf(o.Quiet && i == 0 ? "slave %d (%s):" : " slave %d (%s):", s.Slaves[i],
                        heading);
        std::printf(o.Quiet && i == 0 && !SeveralSlaves(s) ? "[%d] %s" : " [%d] %s", s.Addresses[i],
                    s.Values[i].c_str());
        if (s.States[i] != TShown::Valid) std::printf(" (%s)", StateName(s.States[i]));
    }
    std::printf("\n");
}

// A text read from a device may hold the separator: quoted then, as CSV quotes.
std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

void RenderCsv(const tagSnapshot& s, bool first) {
    if (first) {
        std::printf("seconds,online,error,errors,cycle_ms");
        // With several slaves a column is SLAVE:ADDRESS.
        for (size_t i = 0; i < s.Addresses.size(); ++i)
            if (SeveralSlaves(s))
                std::printf(",%d:%d", s.Slaves[i], s.Addresses[i]);
            else
                std::printf(",%d", s.Addresses[i]);
        std::printf("\n");
    }
    std::printf("%.3f,%d,%d,%d,%d", s.Seconds, s.OnLine ? 1 : 0, s.ErrorCode, s.ErrorCount,
                s.CycleMs);
    for (size_t i = 0; i < s.Values.size(); ++i)
        std::printf(",%s", s.States[i] == TShown::Valid ? CsvField(s.Values[i]).c_str() : "");
    std::printf("\n");
}

} // namespace

std::string StatusText(const tagPollOptions& o, const tagSnapshot& s) {
    if (s.ErrorCode == 0) return "no error";
    tagCodeContext context = CodeContext(o);
    // A request code reads the same for every function: the direct form has the words.
    if (s.Refused)
        return "the slave refuses (" + std::to_string(s.ErrorCode) +
               "): " + WordsOnly(4000 + s.ErrorCode % 1000, context);
    return (s.OnLine ? "last error " : "error ") + DescribeCode(s.ErrorCode, context);
}

const char* StateName(TShown state) {
    switch (state) {
    case TShown::Valid:
        return "valid";
    case TShown::Stale:
        return "stale";
    case TShown::Unread:
        return "unread";
    default:
        return "failed";
    }
}

const char* SlaveStateName(int state) {
    switch (state) {
    case 0:
        return "not polled yet";
    case 1:
        return "answers";
    case 2:
        return "no answer";
    case 3:
        return "skipped";
    default:
        return "?";
    }
}

void RenderSnapshot(const tagPollOptions& o, const tagSnapshot& s, TDisplayMode mode, bool first) {
    switch (mode) {
    case TDisplayMode::Table:
        RenderTable(o, s, first);
        break;
    case TDisplayMode::Plain:
        RenderPlain(o, s);
        break;
    case TDisplayMode::Csv:
        RenderCsv(s, first);
        break;
    }
    std::fflush(stdout);
}

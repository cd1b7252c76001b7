#include "live_poll.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "channel.h"
#include "display.h"
#include "quenda.h"
#include "stop.h"
#include "values.h"

namespace {

// The value of the item run that starts at index, through the typed getters where the
// library has one (float and double only for holding registers), else joined here.
std::string ReadValue(const tagPollOptions& o, int16_t index) {
    uint8_t bit = 0;
    float f = 0;
    double d = 0;
    char text[64];
    if (o.Type == TValueType::Bool)
        return QUENDA_GetBooleanValue(PollChannel, index, &bit) ? FormatBit(bit) : "?";
    if (o.Area == AreaHoldingRegisters && o.Type == TValueType::Float) {
        if (!QUENDA_GetFloatValue(PollChannel, index, &f)) return "?";
        std::snprintf(text, sizeof text, "%.7g", static_cast<double>(f));
        return text;
    }
    if (o.Area == AreaHoldingRegisters && o.Type == TValueType::Double) {
        if (!QUENDA_GetDoubleValue(PollChannel, index, &d)) return "?";
        std::snprintf(text, sizeof text, "%.15g", d);
        return text;
    }
    uint16_t words[4] = {};
    for (int i = 0; i < TypeWidth(o.Type); ++i)
        if (!QUENDA_GetDecimalValue(PollChannel, static_cast<int16_t>(index + i), &words[i]))
            return "?";
    return FormatWords(o.Type, words);
}

// A value is as good as the worst of its items: valid only when all of them are.
int ReadState(const tagPollOptions& o, int16_t index) {
    for (int i = 0; i < TypeWidth(o.Type); ++i) {
        int32_t state = QUENDA_GetItemState(PollChannel, static_cast<int16_t>(index + i));
        if (state != 1) return state;
    }
    return 1;
}

tagSnapshot TakeSnapshot(const tagPollOptions& o, double seconds) {
    tagSnapshot s;
    s.Seconds = seconds;
    s.OnLine = QUENDA_IsOnLine(PollChannel);
    s.ErrorCode = QUENDA_ErrorCode(PollChannel);
    s.ErrorCount = QUENDA_ErrorCount(PollChannel);
    s.CycleMs = QUENDA_ElapsedTime(PollChannel);
    int width = TypeWidth(o.Type);
    for (int i = 0; i < o.Count; ++i) {
        auto index = static_cast<int16_t>(i * width);
        s.Addresses.push_back(o.Address + i * width);
        s.Values.push_back(ReadValue(o, index));
        s.States.push_back(ReadState(o, index));
    }
    return s;
}

TDisplayMode ChooseMode(const tagPollOptions& o) {
    if (o.Csv) return TDisplayMode::Csv;
    // Trace lines would tear a table redrawn in place.
    return isatty(STDOUT_FILENO) && !o.Trace ? TDisplayMode::Table : TDisplayMode::Plain;
}

} // namespace

std::string AddPollItems(const tagPollOptions& o) {
    int total = o.Count * TypeWidth(o.Type);
    for (int i = 0; i < total; ++i)
        if (QUENDA_AddItem(PollChannel, 0, static_cast<int16_t>(o.Slave),
                           static_cast<int16_t>(o.Area), static_cast<int16_t>(o.Address + i),
                           2) != i)
            return "the item table refused address " + std::to_string(o.Address + i);
    return "";
}

int RunLivePoll(const tagPollOptions& o) {
    if (!QUENDA_StartComm(PollChannel)) {
        std::fprintf(stderr, "quenda-poll: the channel could not be started\n");
        return 1;
    }
    TDisplayMode mode = ChooseMode(o);
    auto start = std::chrono::steady_clock::now();
    tagSnapshot last;
    // Each turn waits at most one interval, cut short by Ctrl-C or the deadline.
    for (bool first = true; !StopRequested(); first = false) {
        long wait = std::min<long>(o.Interval, MillisecondsLeft());
        for (long waited = 0; waited < wait && !StopRequested(); waited += 10)
            usleep(static_cast<useconds_t>(std::min<long>(10, wait - waited) * 1000));
        std::chrono::duration<double> run = std::chrono::steady_clock::now() - start;
        last = TakeSnapshot(o, run.count());
        RenderSnapshot(o, last, mode, first);
    }
    QUENDA_StopComm(PollChannel);
    if (last.OnLine) return 0;
    std::fprintf(stderr, "quenda-poll: not on-line: %s\n",
                 last.ErrorCode ? DescribeCode(last.ErrorCode, CodeContext(o)).c_str()
                                : "no answer yet");
    return 1;
}

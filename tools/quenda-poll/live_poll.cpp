#include "live_poll.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "channel.h"
#include "console.h"
#include "display.h"
#include "quenda.h"
#include "stop.h"
#include "values.h"

namespace {

using TClock = std::chrono::steady_clock;

// The pattern of a value of several registers through the library's getter of its type,
// in the channel's word and byte order (QUENDA_OPTION_WORD_ORDER, BYTE_SWAP) and from
// input registers too (QUENDA_OPTION_INPUT_REGISTER_VALUES); false when refused.
bool ReadBits(TValueType type, int16_t index, uint64_t& bits) {
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    float f = 0;
    double d = 0;
    bool ok = false;
    switch (type) {
    case TValueType::Int32:
        ok = QUENDA_GetInt32Value(PollChannel, index, &i32);
        bits = static_cast<uint32_t>(i32);
        return ok;
    case TValueType::Uint32:
        ok = QUENDA_GetUInt32Value(PollChannel, index, &u32);
        bits = u32;
        return ok;
    case TValueType::Int64:
        ok = QUENDA_GetInt64Value(PollChannel, index, &i64);
        bits = static_cast<uint64_t>(i64);
        return ok;
    case TValueType::Uint64:
        return QUENDA_GetUInt64Value(PollChannel, index, &bits);
    case TValueType::Float:
        ok = QUENDA_GetFloatValue(PollChannel, index, &f);
        std::memcpy(&u32, &f, sizeof u32);
        bits = u32;
        return ok;
    case TValueType::Double:
        ok = QUENDA_GetDoubleValue(PollChannel, index, &d);
        std::memcpy(&bits, &d, sizeof bits);
        return ok;
    default: {
        uint16_t word = 0;
        ok = QUENDA_GetDecimalValue(PollChannel, index, &word);
        bits = word;
        return ok;
    }
    }
}

// The value of the item run that starts at index, through the library's typed getters.
std::string ReadValue(const tagPollOptions& o, TValueType type, int16_t index) {
    uint8_t bit = 0;
    if (type == TValueType::Bool)
        return QUENDA_GetBooleanValue(PollChannel, index, &bit) ? FormatBit(bit) : "?";
    if (type == TValueType::String) {
        std::vector<char> text(static_cast<size_t>(2 * o.StringRegisters + 1));
        return QUENDA_GetStringValue(PollChannel, index, static_cast<int16_t>(o.StringRegisters),
                                     text.data(), static_cast<int32_t>(text.size()))
                   ? FormatText(text.data())
                   : "?";
    }
    uint64_t bits = 0;
    return ReadBits(type, index, bits) ? FormatBits(type, bits) : "?";
}

// A value is as good as the worst of its items: valid only when all of them are, unread
// while any of them is.
int ReadState(const tagPollOptions& o, TValueType type, int16_t index) {
    int worst = 1;
    for (int i = 0; i < TypeWidth(o, type); ++i) {
        int32_t state = QUENDA_GetItemState(PollChannel, static_cast<int16_t>(index + i));
        if (state == 2) return 2;
        if (state != 1) worst = static_cast<int>(state);
    }
    return worst;
}

// What the tool remembers between snapshots: which values were ever read.
class TLiveView {
public:
    explicit TLiveView(const tagPollOptions& o)
        : FOptions(o), FSeen(static_cast<size_t>(o.Count) * o.Slaves.size()) {}
    tagSnapshot Take(double seconds);
    bool AnyRead() const { return std::find(FSeen.begin(), FSeen.end(), true) != FSeen.end(); }

private:
    const tagPollOptions& FOptions;
    std::vector<bool> FSeen;
};

tagSnapshot TLiveView::Take(double seconds) {
    tagSnapshot s;
    s.Seconds = seconds;
    s.OnLine = QUENDA_IsOnLine(PollChannel);
    s.ErrorCode = QUENDA_ErrorCode(PollChannel);
    s.ErrorCount = QUENDA_ErrorCount(PollChannel);
    s.CycleMs = QUENDA_ElapsedTime(PollChannel);
    bool anyFailed = false;
    const int span = ValueOffset(FOptions, FOptions.Count);
    const bool several = FOptions.Slaves.size() > 1, opened = QUENDA_IsOpened(PollChannel);
    // Each slave's items in turn, as AddPollItems added them.
    for (size_t k = 0, value = 0; k < FOptions.Slaves.size(); ++k) {
        auto slave = static_cast<int16_t>(FOptions.Slaves[k]);
        int32_t slaveState = QUENDA_GetSlaveState(PollChannel, slave);
        s.SlaveStates.emplace_back(slave, slaveState);
        // The channel's on-line follows its last block: with several slaves, each one's
        // values follow that slave's own last block.
        bool answers = several ? slaveState == 1 && opened : s.OnLine;
        for (int i = 0, offset = 0; i < FOptions.Count; ++i, ++value) {
            TValueType type = ValueType(FOptions, i);
            auto index = static_cast<int16_t>(static_cast<int>(k) * span + offset);
            int state = ReadState(FOptions, type, index);
            anyFailed = anyFailed || state == 0;
            if (state == 1) FSeen[value] = true;
            bool seen = FSeen[value];
            // An item never read holds no value of the slave's: its unset value is not shown.
            s.Values.push_back(seen ? ReadValue(FOptions, type, index) : "-");
            TShown shown = state == 2 ? TShown::Unread : seen ? TShown::Stale : TShown::Failed;
            if (state == 1 && answers) shown = TShown::Valid;
            s.States.push_back(shown);
            s.Addresses.push_back(ShownAddress(FOptions, FOptions.Address + offset));
            s.Slaves.push_back(slave);
            offset += TypeWidth(FOptions, type);
        }
    }
    // An exception answer is the slave's: it is there, it refuses these values (the
    // library marks a refused block's items failed).
    s.Refused = s.ErrorCode % 1000 == 140 && anyFailed && QUENDA_IsOpened(PollChannel);
    s.OnLine = s.OnLine || s.Refused;
    // On a shared bus the line is on-line while any of its slaves answers.
    for (const auto& slave : s.SlaveStates)
        s.OnLine = s.OnLine || (several && opened && slave.second == 1);
    return s;
}

TDisplayMode ChooseMode(const tagPollOptions& o) {
    if (o.Csv) return TDisplayMode::Csv;
    // Trace lines on the same terminal would tear a table redrawn in place.
    bool torn = o.Trace && StderrIsTerminal();
    return StdoutIsTerminal() && !torn && EnableCursorSequences() ? TDisplayMode::Table
                                                                  : TDisplayMode::Plain;
}

// Sleeps until due in short steps; false when a stop came first.
bool WaitUntil(TClock::time_point due) {
    while (!StopRequested()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - TClock::now());
        if (left.count() <= 0) return true;
        long step = std::min<long>({static_cast<long>(left.count()), 10L, MillisecondsLeft()});
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(step, 1L)));
    }
    return false;
}

// Why a run ends without fresh values: the slave refuses them, or it is off-line with the
// last error, and whether it had answered before.
std::string EndReason(const tagPollOptions& o, const tagSnapshot& last, const TLiveView& view) {
    std::string error = last.ErrorCode ? DescribeCode(last.ErrorCode, CodeContext(o)) : "";
    if (last.Refused) return "on-line, but " + StatusText(o, last);
    if (!view.AnyRead()) return error.empty() ? "no answer yet" : error;
    return "the slave answered before, not at the end" +
           (error.empty() ? "" : " (last error " + error + ")");
}

// "slave 3" or "slaves 3, 7": those of several whose last block got no answer, or that
// are skipped.
std::string SilentSlaves(const tagSnapshot& last) {
    std::string names;
    int count = 0;
    for (const auto& slave : last.SlaveStates)
        if (last.SlaveStates.size() > 1 && (slave.second == 2 || slave.second == 3))
            names += (count++ ? ", " : "") + std::to_string(slave.first);
    return names.empty() ? "" : (count > 1 ? "slaves " : "slave ") + names;
}

} // namespace

std::string AddPollItems(const tagPollOptions& o) {
    int total = ValueOffset(o, o.Count), index = 0;
    for (int slave : o.Slaves)
        for (int i = 0; i < total; ++i, ++index)
            if (QUENDA_AddItem(PollChannel, 0, static_cast<int16_t>(slave),
                               static_cast<int16_t>(o.Area), static_cast<int16_t>(o.Address + i),
                               2) != index)
                return "the item table refused address " +
                       std::to_string(ShownAddress(o, o.Address + i)) + " of slave " +
                       std::to_string(slave);
    return "";
}

int RunLivePoll(const tagPollOptions& o) {
    if (!QUENDA_StartComm(PollChannel)) {
        std::fprintf(stderr, "quenda-poll: the channel could not be started\n");
        return 1;
    }
    TDisplayMode mode = ChooseMode(o);
    TLiveView view(o);
    auto start = TClock::now(), shown = start - std::chrono::hours(1);
    tagSnapshot last;
    // One line per cycle: half an interval after a cycle starts (its answers are in by
    // then on a quick line), on the cycle's own beat, its time plus the pause after it.
    // At a stop the state then, once, unless it was shown a moment ago.
    const auto pause = std::chrono::milliseconds(BusyPauseMs(o));
    auto due = start + std::chrono::milliseconds(o.Interval / 2);
    for (long long tick = 1; tick < (1LL << 40); ++tick) {
        bool stopped = !WaitUntil(due);
        if (stopped && TClock::now() - shown < std::chrono::milliseconds(50)) break;
        std::chrono::duration<double> run = TClock::now() - start;
        last = view.Take(run.count());
        RenderSnapshot(o, last, mode, tick == 1);
        shown = TClock::now();
        if (stopped) break;
        auto period = std::max(std::chrono::milliseconds(last.CycleMs) + pause,
                               std::chrono::milliseconds(MinimumIntervalMs));
        // A display that came late starts a new beat rather than a burst of catching up.
        due = std::max(due + period, shown + std::chrono::milliseconds(MinimumIntervalMs));
    }
    // The channel is closed by the caller: a request still waiting is abandoned then.
    std::string silent = SilentSlaves(last);
    if (last.OnLine && !last.Refused && silent.empty()) return 0;
    if (last.OnLine && !last.Refused) {
        std::fprintf(stderr, "quenda-poll: no answer at the end from %s\n", silent.c_str());
        return 1;
    }
    std::fprintf(stderr, "quenda-poll: %s%s\n",
                 last.Refused ? "" : "not on-line: ", EndReason(o, last, view).c_str());
    return 1;
}

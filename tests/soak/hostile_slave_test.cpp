// A hostile slave against the protocol engine, over every link where each case applies:
// every request ends within the engine's bounds with 0 or the documented code, takes in a
// bounded number of bytes, and the next good answer is taken.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

#include "fixtures/resetting_slave.h"
#include "fixtures/wait_until.h"
#include "protocol/request_errors.h"
#include "protocol/scripted_channel.h"

namespace hostile_slave_test {

namespace {
using TClock = std::chrono::steady_clock;
constexpr int Timeout = 40;
constexpr int RetryDelay = 10;
constexpr int Attempts = 2;
constexpr int NoAnswer = RequestErrorBase + reNoAnswer;
constexpr int SendFailed = RequestErrorBase + reSendFailed;

// The engine's documented bounds: an attempt on TCP lasts the time-out; on a serial line,
// where every chunk renews the deadline, at most the time-out plus the wire time of 1042
// characters at 12 bits each (the scripted line runs at 115200 baud).
constexpr int64_t SerialAllowanceMs = (2 * 521 * 12 * 1000 + 115200 - 1) / 115200;
constexpr int64_t SlackMs = 700; // shared, noisy machines
int64_t RequestBoundMs(bool serial) {
    return Attempts * (Timeout + (serial ? SerialAllowanceMs : 0)) + (Attempts - 1) * RetryDelay;
}
// What one attempt may take in: the recogniser keeps at most 1042 bytes, and a serial read
// adds at most one input queue (1024 bytes) to that.
constexpr size_t MaxTakenPerAttempt = 4096;

const std::string ReadAnswer = Bytes({0x01, 0x03, 0x02, 0x00, 0x0A});
const std::string NextAnswer = Bytes({0x01, 0x03, 0x02, 0x12, 0x34});
const char Noise = static_cast<char>(0xA5);

// Bytes received per attempt, from the channel's trace (a send starts an attempt).
struct TIntake {
    std::vector<size_t> PerAttempt;
    static void Trace(void* context, int32_t direction, const uint8_t*, int32_t length, int64_t) {
        auto& intake = *static_cast<TIntake*>(context);
        if (direction == 0) intake.PerAttempt.push_back(0);
        if (direction == 1 && !intake.PerAttempt.empty())
            intake.PerAttempt.back() += static_cast<size_t>(length);
    }
    size_t Largest() const {
        return PerAttempt.empty() ? 0 : *std::max_element(PerAttempt.begin(), PerAttempt.end());
    }
};

TScriptReply Drip(const std::string& bytes, int everyMs) {
    TScriptReply reply;
    for (char b : bytes)
        reply.push_back({everyMs, std::string(1, b)});
    return reply;
}

TScriptReply Flood(bool serial) {
    // Small enough in all for the line's buffers, so the next request finds it drained;
    // within one time-out still many times what an attempt may keep.
    const size_t piece = serial ? 128 : 1024;
    const int pieces = serial ? 48 : 75;
    return TScriptReply(pieces, {2, std::string(piece, Noise)});
}

std::string BadChecksum(const TLink& f, std::string answer) {
    // RTU: the CRC's high byte; ASCII: the LRC's last hex digit, before CR LF.
    char& c = answer[answer.size() - (f.Slave == TScriptFraming::Ascii ? 3 : 1)];
    c = f.Slave == TScriptFraming::Ascii ? (c == '0' ? '1' : '0') : static_cast<char>(c ^ 0xFF);
    return answer;
}

int64_t Duration(const std::vector<TScriptReply>& replies) {
    int64_t ms = 0;
    for (const auto& reply : replies)
        for (const auto& chunk : reply)
            ms += chunk.DelayMs;
    return ms;
}

bool Everywhere(const TLink&) {
    return true;
}
constexpr int LateMs = Attempts * Timeout + RetryDelay + 40; // after the last attempt ended

struct THostileCase {
    const char* Name; // the test's name
    bool (*Applies)(const TLink&);
    // The replies to the attempts of the request (and, for a case that follows at once, to
    // the next request's attempts too).
    std::function<std::vector<TScriptReply>(const TScriptedChannel&)> Script;
    int SerialCode, TcpCode;
    bool NextAtOnce = false; // the next request goes out as soon as this one ended
};

// Names the case in test listings instead of its bytes.
void PrintTo(const THostileCase& hostile, std::ostream* out) {
    *out << hostile.Name;
}

std::vector<TScriptReply> Twice(const TScriptReply& reply) {
    return {reply, reply};
}

const std::vector<THostileCase>& Cases() {
    static const std::vector<THostileCase> cases = {
        {"AnswerCutInTheMiddle", Everywhere,
         [](const TScriptedChannel& c) {
             const std::string a = c.Answer(ReadAnswer);
             return Twice({{0, a.substr(0, a.size() / 2)}});
         },
         NoAnswer, NoAnswer},
        {"GarbageBeforeTheAnswer", Everywhere,
         [](const TScriptedChannel& c) {
             return Twice({{0, std::string(3, Noise) + c.Answer(ReadAnswer)}});
         },
         NoAnswer, NoAnswer},
        {"SurplusBytesInTheAnswersPiece", Everywhere,
         [](const TScriptedChannel& c) {
             return Twice({{0, c.Answer(ReadAnswer) + std::string(3, Noise)}});
         },
         NoAnswer, NoAnswer},
        {"SurplusBytesAfterTheAnswer", Everywhere,
         [](const TScriptedChannel& c) {
             return std::vector<TScriptReply>{
                 {{0, c.Answer(ReadAnswer)}, {20, std::string(3, Noise)}}};
         },
         0, 0},
        {"WrongChecksum", SerialLink,
         [](const TScriptedChannel& c) {
             return Twice({{0, BadChecksum(c.Link, c.Answer(ReadAnswer))}});
         },
         NoAnswer, 0},
        {"WrongTransactionId", TcpLink,
         [](const TScriptedChannel& c) {
             return Twice({{0, c.Answer(ReadAnswer, 2)}});
         },
         0, NoAnswer},
        // A serial line renews the deadline with every byte; TCP never does.
        {"AnswerDrippedForLongerThanTheTimeout", Everywhere,
         [](const TScriptedChannel& c) {
             const std::string a = c.Answer(ReadAnswer);
             return Twice(Drip(a, static_cast<int>(2 * Timeout / a.size() + 1)));
         },
         0, NoAnswer},
        {"EndlessDrip", Everywhere,
         [](const TScriptedChannel&) {
             return std::vector<TScriptReply>{Drip(std::string(300, Noise), 5), {}};
         },
         NoAnswer, NoAnswer},
        {"FloodThatNeverFormsAFrame", Everywhere,
         [](const TScriptedChannel& c) {
             return std::vector<TScriptReply>{Flood(c.Link.Transport == 1), {}};
         },
         NoAnswer, NoAnswer},
        {"LateAnswerBeforeTheNextRequest", Everywhere,
         [](const TScriptedChannel& c) {
             return std::vector<TScriptReply>{{{LateMs, c.Answer(ReadAnswer)}}, {}};
         },
         NoAnswer, NoAnswer},
        // The stale transaction id keeps it from answering the request that is waiting.
        {"LateAnswerAfterTheNextRequestWentOut", TcpLink,
         [](const TScriptedChannel& c) {
             const std::string next = c.Answer(NextAnswer, 2);
             return std::vector<TScriptReply>{
                 {{LateMs, c.Answer(ReadAnswer)}}, {}, {{0, next}}, {{0, next}}};
         },
         0, NoAnswer, true},
    };
    return cases;
}

using THostileOnLink = std::tuple<THostileCase, TLink>;

// Each case with every link it applies to.
std::vector<THostileOnLink> CasesOnLinks() {
    std::vector<THostileOnLink> all;
    for (const THostileCase& hostile : Cases())
        for (const TLink& link : LinksWhere(hostile.Applies))
            all.emplace_back(hostile, link);
    return all;
}

void RunCase(const THostileCase& hostile, const TLink& f) {
    SCOPED_TRACE(f.Name);
    const bool serial = f.Transport == 1;
    TScriptedChannel c(f, Timeout, RetryDelay, Attempts);
    ASSERT_TRUE(c.Master.IsOpened());
    TIntake intake;
    c.Master.SetTrace(&TIntake::Trace, &intake);
    const std::vector<TScriptReply> replies = hostile.Script(c);
    c.Slave->Script(replies);

    ByteString data;
    const auto start = TClock::now();
    const int32_t code = c.Execute(1, 3, 1, 1, data);
    const int64_t took = MsSince(start);
    EXPECT_EQ(code, serial ? hostile.SerialCode : hostile.TcpCode);
    if (code == 0) {
        EXPECT_EQ(data, ReadAnswer.substr(3));
    }
    EXPECT_LE(took, RequestBoundMs(serial) + SlackMs);
    EXPECT_LE(intake.Largest(), MaxTakenPerAttempt);

    if (!hostile.NextAtOnce) {
        // The slave takes a request in only when it has played the reply before it: once
        // it has them all, only the reply to the last one can still be under way.
        const size_t sent = intake.PerAttempt.size();
        ASSERT_TRUE(c.Slave->WaitForRequests(sent, 10000));
        const int64_t rest = sent <= replies.size() ? Duration({replies[sent - 1]}) : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(rest * 5 / 4 + 100));
        c.Slave->Script({{{0, c.Answer(NextAnswer)}}});
    }
    ByteString next;
    EXPECT_EQ(c.Execute(1, 3, 5, 1, next), 0);
    EXPECT_EQ(next, NextAnswer.substr(3));
    c.Master.SetTrace(nullptr, nullptr);
}
} // namespace

// Each case: the request ends within its bounds, and the next good answer is taken.
class THostileSlave : public testing::TestWithParam<THostileOnLink> {};

TEST_P(THostileSlave, EndsInBoundsAndTheNextAnswerIsTaken) {
    RunCase(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, THostileSlave, testing::ValuesIn(CasesOnLinks()),
                         [](const testing::TestParamInfo<THostileOnLink>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::get<1>(info.param).Name;
                         });

// The library does not reconnect: the reset closes the channel, the request's next attempt
// cannot be sent, and the host's reopening brings the next good answer.
TEST(HostileSlave, AConnectionResetMidAnswerClosesTheChannelWith104) {
    TResettingSlave slave(ReadAnswer, 8, 1);
    TModbusMaster master;
    master.SetParam(2, "127.0.0.1", slave.Port(), Timeout, RetryDelay, Attempts);
    auto open = [&] {
        master.OpenComm();
        return WaitUntil([&] { return master.IsOpened(); }, 2000);
    };
    ASSERT_TRUE(open());
    ByteString data;
    const auto start = TClock::now();
    EXPECT_EQ(master.ExecuteRequest(2, 1, 3, 1, 1, data), SendFailed);
    EXPECT_LE(MsSince(start), RequestBoundMs(false) + SlackMs);
    EXPECT_EQ(master.ErrorCode(), 104);
    EXPECT_FALSE(master.IsOpened());

    ASSERT_TRUE(open());
    EXPECT_EQ(master.ExecuteRequest(2, 1, 3, 1, 1, data), 0);
    EXPECT_EQ(data, ReadAnswer.substr(3));
    EXPECT_EQ(slave.Connections(), 2);
    master.CloseComm();
}

} // namespace hostile_slave_test

#include <gtest/gtest.h>

#include <ctime>

#include "protocol/request_errors.h"
#include "scripted_channel.h"

namespace exchange_test {

namespace {
using TClock = std::chrono::steady_clock;
const std::string ReadAnswer = Bytes({0x01, 0x03, 0x02, 0x00, 0x0A});
const ByteString Value = Bytes({0x00, 0x0A});
constexpr int NoAnswer = RequestErrorBase + reNoAnswer;

class Exchange : public testing::TestWithParam<TLink> {};
// One serial line and the TCP line: ASCII waits on the same port as RTU.
class ExchangeOnEachLine : public testing::TestWithParam<TLink> {};
} // namespace

TEST_P(Exchange, AnAnswerInTwoPartsCompletes) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 1000, 10, 1);
    ASSERT_TRUE(c.Master.IsOpened()) << f.Name;
    const std::string answer = c.Answer(ReadAnswer);
    c.Slave->Script({{{0, answer.substr(0, 5)}, {40, answer.substr(5)}}});
    ByteString data;
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), 0) << f.Name;
    EXPECT_EQ(data, Value) << f.Name;
}

// The example request goes out byte for byte on both attempts, with one transaction id.
TEST_P(Exchange, AFirstAttemptTimingOutAndASecondAnsweredSucceeds) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 60, 20, 3);
    c.Slave->Script({{}, {{0, c.Answer(ReadAnswer)}}});
    ByteString data;
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), 0) << f.Name;
    EXPECT_EQ(data, Value) << f.Name;
    EXPECT_EQ(c.Slave->Requests(), std::vector<std::string>(2, f.ExampleRequest)) << f.Name;
}

TEST_P(Exchange, ThreeSilentAttemptsGive120AfterTwoPauses) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 30, 150, 3);
    ByteString data = "kept";
    const auto start = TClock::now();
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), NoAnswer) << f.Name;
    EXPECT_GE(MsSince(start), 2 * 150 + 3 * 30) << f.Name;
    EXPECT_EQ(data, "kept");
    ASSERT_TRUE(c.Slave->WaitForRequests(3, 1000)) << f.Name;
    const auto requests = c.Slave->Requests();
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], requests[2]) << f.Name;
}

TEST_P(Exchange, WrongAnswersFailTheirChecks) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 60, 10, 1);
    const auto start = TClock::now();
    ByteString data;
    c.Slave->Script({{{0, c.Answer(Bytes({0x01, 0x04, 0x02, 0x00, 0x0A}))}}});
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), RequestErrorBase + reAnswerFunction) << f.Name;
    // An exception is never recognised: the attempt ends at the time-out.
    c.Slave->Script({{{0, c.Answer(Bytes({0x01, 0x83, 0x02}))}}});
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), NoAnswer) << f.Name;
    EXPECT_GE(MsSince(start), 60) << f.Name;
    EXPECT_TRUE(data.empty());
}

// The header and the last byte in one chunk: taken at once, not after a further wait.
TEST_P(Exchange, AWholeAnswerInOneChunkDoesNotWaitForTheTimeout) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 1500, 10, 1);
    c.Slave->Script({{{0, c.Answer(ReadAnswer)}}});
    ByteString data;
    const auto start = TClock::now();
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), 0) << f.Name;
    EXPECT_LT(MsSince(start), 750) << f.Name;
}

// An answer arriving after its request timed out, before the next request is sent, must
// not be taken as the next request's answer, whether or not the sizes match.
TEST_P(Exchange, ALateAnswerNeverAnswersTheNextRequest) {
    const std::string late = Bytes({0x01, 0x03, 0x02, 0x11, 0x11});
    struct {
        const char* Name;
        int Quantity;
        std::string Answer;
    } next[] = {
        {"equal size", 1, Bytes({0x01, 0x03, 0x02, 0x22, 0x22})},
        {"other size", 2, Bytes({0x01, 0x03, 0x04, 0x22, 0x22, 0x33, 0x33})},
    };
    const TLink& f = GetParam();
    for (const auto& n : next) {
        TScriptedChannel c(f, 40, 10, 1);
        c.Slave->Script({{{200, c.Answer(late)}}, {{0, c.Answer(n.Answer, 2)}}});
        ByteString first, second;
        EXPECT_EQ(c.Execute(1, 3, 1, 1, first), NoAnswer) << f.Name;
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the late answer comes
        EXPECT_EQ(c.Execute(1, 3, 5, n.Quantity, second), 0) << f.Name << " " << n.Name;
        EXPECT_EQ(second, n.Answer.substr(3)) << f.Name << " " << n.Name;
    }
}

TEST_P(Exchange, ClosingTheLineFromAnotherThreadEndsTheWait) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 3000, 10, 1);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        c.Master.CloseComm();
    });
    ByteString data;
    const auto start = TClock::now();
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), NoAnswer) << f.Name;
    EXPECT_LT(MsSince(start), 2000) << f.Name;
    closer.join();
}

namespace {
int64_t ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
} // namespace

// A channel waiting for a silent slave sleeps in the operating system's wait.
TEST_P(ExchangeOnEachLine, WaitingForASilentSlaveCostsNoProcessorTime) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, 1000, 10, 1);
    ByteString data;
    const int64_t cpu = ThreadCpuMs();
    const auto start = TClock::now();
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), NoAnswer) << f.Name;
    const int64_t wall = MsSince(start);
    EXPECT_GE(wall, 1000) << f.Name;
    EXPECT_LT((ThreadCpuMs() - cpu) * 5, wall) << f.Name;
}

// Until SetParam gives the port its event mask, no received character is ever reported:
// every attempt ends at its deadline, asleep, even though the slave answers.
TEST(Exchange, APortWithoutEventMaskNeverDeliversAndDoesNotSpin) {
    auto slave = TScriptedSlave::Serial(TScriptFraming::Rtu);
    slave->Script({{{0, ScriptAnswer(TScriptFraming::Rtu, ReadAnswer)}}});
    TModbusMaster master; // default settings: time-out 1000 ms, 3 attempts
    master.SetComm(1, 2, 115200, 0, 8, 0, 0);
    master.SetCommDevice(slave->DevicePath());
    ASSERT_TRUE(master.OpenComm());
    ByteString data;
    const int64_t cpu = ThreadCpuMs();
    const auto start = TClock::now();
    EXPECT_EQ(master.ExecuteRequest(2, 1, 3, 1, 1, data), NoAnswer);
    const int64_t wall = MsSince(start);
    EXPECT_GE(wall, 3000);
    EXPECT_LT((ThreadCpuMs() - cpu) * 5, wall);
    EXPECT_EQ(slave->Requests().size(), 3u);
}

// Bytes that keep coming without ever forming an answer do not keep a call alive: each
// chunk would renew a serial deadline, but the call's collected bytes and total wait are
// bounded.
TEST_P(Exchange, EndlessNoiseEndsTheCallWithinItsBounds) {
    TScriptReply noise;
    for (int i = 0; i < 60; ++i)
        noise.push_back({20, std::string(100, '\x55')});
    const TLink& f = GetParam();
    TScriptedChannel c(f, 100, 10, 1);
    c.Slave->Script({noise});
    ByteString data;
    const auto start = TClock::now();
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), NoAnswer) << f.Name;
    EXPECT_LT(MsSince(start), 800) << f.Name; // the noise lasts 1200 ms
}

// A negative time-out or pause counts as none: the call neither waits for ever nor longer.
TEST_P(Exchange, NegativeTimeoutAndRetryDelayCountAsZero) {
    const TLink& f = GetParam();
    TScriptedChannel c(f, -1, -1000, 3);
    ByteString data;
    const auto start = TClock::now();
    EXPECT_EQ(c.Execute(1, 3, 1, 1, data), NoAnswer) << f.Name;
    EXPECT_LT(MsSince(start), 500) << f.Name;
    EXPECT_TRUE(c.Slave->WaitForRequests(3, 1000)) << f.Name;
}

INSTANTIATE_TEST_SUITE_P(Links, Exchange, testing::ValuesIn(AllLinks()), LinkName);
INSTANTIATE_TEST_SUITE_P(SerialOverTcp, Exchange, testing::ValuesIn(SerialOverTcpLinks()),
                         LinkName);
INSTANTIATE_TEST_SUITE_P(Lines, ExchangeOnEachLine,
                         testing::ValuesIn(LinksWhere([](const TLink& link) {
                             return link.Slave != TScriptFraming::Ascii;
                         })),
                         LinkName);

} // namespace exchange_test

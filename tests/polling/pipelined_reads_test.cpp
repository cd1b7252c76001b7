// Read blocks in flight together on Modbus TCP (OptInFlight) against a scripted slave that
// answers out of order, drops an answer, answers twice or with an id never sent: every item
// gets its own block's value or its own block's error. Each block's registers hold values
// of their own (block b, register r: 0x1000 * (b + 1) + r), so a crossing shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/scripted_slave.h"
#include "fixtures/wait_until.h"
#include "polling/items.h"

namespace pipelined_reads_test {

namespace {
constexpr int SlaveId = 17;
constexpr int Blocks = 4;
constexpr int Registers = 2; // per block

int Value(int block, int r) {
    return 0x1000 * (block + 1) + r;
}

// Block b's answer behind transaction id, with the values of block valuesOf (its own when
// negative), so that an answer taken by the wrong block shows.
std::string Answer(int block, int id, int valuesOf = -1) {
    const int source = valuesOf < 0 ? block : valuesOf;
    std::string adu = Bytes({SlaveId, 3, 2 * Registers});
    for (int r = 0; r < Registers; ++r)
        adu += Bytes({Value(source, r) >> 8, Value(source, r) & 0xFF});
    return ScriptAnswer(TScriptFraming::Tcp, adu, id);
}

TScriptChunk Now(const std::string& bytes) {
    return {0, bytes};
}

// A channel with four blocks of two holding registers (addresses 1-2, 11-12, 21-22,
// 31-32) on a scripted Modbus TCP slave; the first pass's transaction ids are 1..4.
struct TRig {
    TRig(int32_t inFlight, int32_t timeoutMs, int32_t attempts, bool exceptions = false)
        : Slave(TScriptedSlave::Tcp()) {
        EXPECT_TRUE(Master.SetOption(OptInFlight, inFlight));
        EXPECT_TRUE(Master.SetOption(OptExceptions, exceptions ? 1 : 0));
        for (int b = 0; b < Blocks; ++b)
            for (int r = 0; r < Registers; ++r)
                EXPECT_GE(Master.AddItem(0, SlaveId, AreaHoldingRegisters, 10 * b + r + 1, 2), 0);
        EXPECT_TRUE(Master.SetParam(2, "127.0.0.1", Slave->Port(), timeoutMs, 0, attempts));
        EXPECT_TRUE(Master.OpenComm());
        EXPECT_TRUE(WaitUntil([&] { return Master.IsOpened(); }, 1000));
    }
    void Poll() { Master.PollReads(0, Master.ItemsCount() - 1, false); }
    int32_t State(int block, int r) const { return Master.GetItemState(block * Registers + r); }
    int32_t ItemValue(int block, int r) const {
        return Master.Item(block * Registers + r)->Value.load();
    }

    TModbusMaster Master;
    std::unique_ptr<TScriptedSlave> Slave;
};

void ExpectOwnValues(const TRig& rig, int block) {
    for (int r = 0; r < Registers; ++r) {
        SCOPED_TRACE("block " + std::to_string(block) + " register " + std::to_string(r));
        EXPECT_EQ(rig.State(block, r), StateValid);
        EXPECT_EQ(rig.ItemValue(block, r), Value(block, r));
    }
}

struct TScriptCase {
    const char* Name;
    std::vector<TScriptReply> Replies; // one per request, in the order they arrive
    size_t Requests;                   // the slave sees, a block's second attempt included
};

TEST(PipelinedReads, EachAnswerReachesItsOwnBlockWhateverTheSlaveDoes) {
    const std::vector<TScriptCase> cases = {
        {"answers in reverse order once all four are in",
         {{}, {}, {}, {Now(Answer(3, 4) + Answer(2, 3)), Now(Answer(1, 2)), Now(Answer(0, 1))}},
         4},
        // Block 1's answer is lost: its second attempt, sent alone, gets one.
        {"drops one answer",
         {{Now(Answer(0, 1))}, {}, {Now(Answer(2, 3))}, {Now(Answer(3, 4))}, {Now(Answer(1, 2))}},
         5},
        // The second copy carries block 2's values: it must reach nobody.
        {"answers one twice",
         {{Now(Answer(0, 1) + Answer(0, 1, 2))},
          {Now(Answer(1, 2))},
          {Now(Answer(2, 3))},
          {Now(Answer(3, 4))}},
         4},
        {"answers with ids never sent",
         {{Now(Answer(0, 99, 3) + Answer(0, 1))},
          {Now(Answer(1, 0, 2) + Answer(1, 2))},
          {Now(Answer(2, 3))},
          {Now(Answer(3, 4))}},
         4},
        // Three answers in one chunk, the third split across two chunks, the last alone.
        {"answers joined and split",
         {{},
          {},
          {},
          {Now(Answer(2, 3) + Answer(0, 1) + Answer(3, 4).substr(0, 5)),
           {5, Answer(3, 4).substr(5)},
           {5, Answer(1, 2)}}},
         4},
    };
    for (const TScriptCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRig rig(4, 300, 2);
        rig.Slave->Script(c.Replies);
        rig.Poll();
        for (int b = 0; b < Blocks; ++b)
            ExpectOwnValues(rig, b);
        EXPECT_EQ(rig.Master.ErrorCode(), 0);
        EXPECT_EQ(rig.Master.ErrorCount(), 0);
        const std::vector<std::string> requests = rig.Slave->Requests();
        ASSERT_EQ(requests.size(), c.Requests);
        // A second attempt repeats its block's request, transaction id included.
        if (c.Requests == 5) {
            EXPECT_EQ(Hex(requests[4]), Hex(requests[1]));
        }
    }
}

struct TFailureCase {
    const char* Name;
    TScriptReply Reply; // the answer to block 2; the others answer at once
    int32_t Error;      // the channel's code after the pass
    int32_t State;      // block 2's items' state after it
};

// With one attempt and answers in request order the same script serves one block at a time
// and four in flight: the failing block ends the same in both, the others are untouched.
TEST(PipelinedReads, AFailingBlockFailsAloneAsItWouldOneAtATime) {
    const std::vector<TFailureCase> cases = {
        {"silent", {}, 1120, StateUnread},
        {"an exception",
         {Now(ScriptAnswer(TScriptFraming::Tcp, Bytes({SlaveId, 0x83, 2}), 3))},
         1140,
         StateFailed},
        {"another slave's answer", {Now(Answer(2, 3).replace(6, 1, 1, 5))}, 1120, StateUnread},
        {"another function's answer",
         {Now(ScriptAnswer(TScriptFraming::Tcp, Bytes({SlaveId, 4, 4, 0x30, 0, 0x30, 1}), 3))},
         1123,
         StateUnread},
    };
    for (const TFailureCase& c : cases) {
        for (int32_t inFlight : {1, 4}) {
            SCOPED_TRACE(std::string(c.Name) + ", in flight " + std::to_string(inFlight));
            TRig rig(inFlight, 250, 1, true);
            rig.Slave->Script(
                {{Now(Answer(0, 1))}, {Now(Answer(1, 2))}, c.Reply, {Now(Answer(3, 4))}});
            rig.Poll();
            for (int b : {0, 1, 3})
                ExpectOwnValues(rig, b);
            for (int r = 0; r < Registers; ++r)
                EXPECT_EQ(rig.State(2, r), c.State) << r;
            EXPECT_EQ(rig.Master.ErrorCode(), c.Error);
            EXPECT_EQ(rig.Master.ErrorCount(), c.Error == 0 ? 0 : 1);
            EXPECT_EQ(rig.Slave->Requests().size(), 4u);
        }
    }
}

// Block 0's answer comes after its only attempt has timed out and the next pass has begun:
// its id is not one the next pass sent, so the next pass's block 0 waits for its own.
TEST(PipelinedReads, ALateAnswerFromTheLastPassIsNeverTaken) {
    TRig rig(4, 300, 1);
    rig.Slave->Script({{},
                       {},
                       {},
                       {Now(Answer(3, 4) + Answer(2, 3) + Answer(1, 2)), {350, Answer(0, 1, 3)}},
                       {{20, Answer(0, 5)}},
                       {Now(Answer(1, 6))},
                       {Now(Answer(2, 7))},
                       {Now(Answer(3, 8))}});
    rig.Poll();
    EXPECT_EQ(rig.Master.ErrorCode(), 1120);
    for (int r = 0; r < Registers; ++r)
        EXPECT_EQ(rig.State(0, r), StateUnread);
    rig.Master.ClearError();
    rig.Poll();
    for (int b = 0; b < Blocks; ++b)
        ExpectOwnValues(rig, b);
    EXPECT_EQ(rig.Master.ErrorCode(), 0);
    EXPECT_EQ(rig.Slave->Requests().size(), 8u);
}

// The scripted slave leaves Nagle's algorithm on and writes each answer by itself once all
// four requests are in: the first goes out, the other three wait for its acknowledgement.
// Two passes, so that a window after a window acknowledges as the first did; every block
// is answered within its only attempt.
TEST(PipelinedReads, ASlaveThatHoldsAnswersUntilAcknowledgedAnswersEveryBlock) {
    TRig rig(4, 1000, 1);
    std::vector<TScriptReply> replies;
    for (int pass = 0; pass < 2; ++pass) {
        const int id = 4 * pass + 1;
        replies.insert(replies.end(), {{}, {}, {}});
        replies.push_back({Now(Answer(0, id)), Now(Answer(1, id + 1)), Now(Answer(2, id + 2)),
                           Now(Answer(3, id + 3))});
    }
    rig.Slave->Script(replies);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        rig.Poll();
        for (int b = 0; b < Blocks; ++b)
            ExpectOwnValues(rig, b);
        EXPECT_EQ(rig.Master.ErrorCount(), 0);
        EXPECT_EQ(rig.Slave->Requests().size(), 4u * (pass + 1));
    }
}

// Only Modbus TCP framing carries transaction ids both ways.
TEST(PipelinedReads, SerialFramingsKeepOneReadInFlight) {
    struct TCase {
        int32_t Transport;
        int32_t Mode;
        int32_t TcpFraming;
        int32_t InFlight;
    };
    for (const TCase& c : {TCase{2, 2, 0, 8}, TCase{2, 2, 1, 1}, TCase{2, 2, 2, 1},
                           TCase{2, 1, 0, 1}, TCase{1, 2, 0, 1}, TCase{1, 1, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "transport " << c.Transport << " mode " << c.Mode
                                        << " TCP framing " << c.TcpFraming);
        TModbusMaster m;
        ASSERT_TRUE(m.SetOption(OptInFlight, 8));
        ASSERT_TRUE(m.SetOption(OptTcpFraming, c.TcpFraming));
        ASSERT_TRUE(m.SetComm(1, c.Mode, 9600, 0, 8, 0, 0));
        ASSERT_TRUE(m.SetParam(c.Transport, "127.0.0.1", 502, 100, 0, 1));
        EXPECT_EQ(m.ReadsInFlight(), c.InFlight);
    }
}
} // namespace

} // namespace pipelined_reads_test

// The read and write passes on the channel object, against a scripted RTU slave: the
// exact frames of each block, the status rules, and the stores.
#include <gtest/gtest.h>

#include <thread>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/scripted_slave.h"
#include "polling/items.h"

namespace poll_passes_test {

namespace {
constexpr int SlaveId = 17;

// An RTU frame: slave address + PDU + CRC, the same for requests and answers.
std::string Rtu(std::initializer_list<int> adu) {
    return ScriptAnswer(TScriptFraming::Rtu, Bytes(adu));
}

TScriptReply Reply(std::initializer_list<int> adu, int delayMs = 0) {
    return {{delayMs, Rtu(adu)}};
}

class TPasses : public testing::Test {
protected:
    void SetUp() override { FSlave = TScriptedSlave::Serial(TScriptFraming::Rtu); }

    // The short time-out keeps the silent cases quick; a test whose slave answers late
    // passes a longer one, so that a slow host (an emulator) still gets the answer in time.
    void Open(int32_t timeoutMs = 100) {
        ASSERT_TRUE(FMaster.SetCommDevice(FSlave->DevicePath()));
        ASSERT_TRUE(FMaster.SetComm(1, 2, 115200, 0, 8, 0, 0));
        ASSERT_TRUE(FMaster.SetParam(1, "", 502, timeoutMs, 0, 1));
        ASSERT_TRUE(FMaster.OpenComm());
    }

    void Add(int32_t area, int32_t address, int32_t access = AccessCyclic) {
        ASSERT_GE(FMaster.AddItem(0, SlaveId, area, address, access), 0);
    }

    bool Reads() { return FMaster.PollReads(0, FMaster.ItemsCount() - 1, false); }
    bool Writes() { return FMaster.PollWrites(0, FMaster.ItemsCount() - 1, false); }
    int32_t Value(int32_t index) { return FMaster.Item(index)->Value.load(); }
    int32_t State(int32_t index) { return FMaster.GetItemState(index); }

    std::unique_ptr<TScriptedSlave> FSlave;
    TModbusMaster FMaster;
};
} // namespace

TEST_F(TPasses, ExactRequestsOfEachReadBlock) {
    Add(AreaHoldingRegisters, 5);
    Add(AreaHoldingRegisters, 6);
    Add(AreaHoldingRegisters, 8);
    Add(AreaCoils, 20);
    Add(AreaDiscreteInputs, 1);
    Add(AreaInputRegisters, 1);
    Open();
    FSlave->Script({Reply({SlaveId, 3, 4, 0x12, 0x34, 0xFF, 0xFF}), Reply({SlaveId, 3, 2, 0, 3}),
                    Reply({SlaveId, 1, 1, 1}), Reply({SlaveId, 2, 1, 0}),
                    Reply({SlaveId, 4, 2, 0, 9})});
    EXPECT_TRUE(Reads());
    std::vector<std::string> expected{Rtu({SlaveId, 3, 0, 4, 0, 2}), Rtu({SlaveId, 3, 0, 7, 0, 1}),
                                      Rtu({SlaveId, 1, 0, 19, 0, 1}), Rtu({SlaveId, 2, 0, 0, 0, 1}),
                                      Rtu({SlaveId, 4, 0, 0, 0, 1})};
    EXPECT_EQ(FSlave->Requests(), expected);
    std::vector<int32_t> values, states;
    for (int32_t i = 0; i < 6; ++i) {
        values.push_back(Value(i));
        states.push_back(State(i));
    }
    EXPECT_EQ(values, (std::vector<int32_t>{0x1234, 0xFFFF, 3, 255, 0, 9}));
    EXPECT_EQ(states, std::vector<int32_t>(6, StateValid));
    EXPECT_TRUE(FMaster.IsOnLine());
    EXPECT_EQ(FMaster.ErrorCount(), 0);
}

TEST_F(TPasses, ExactRequestsOfEachWriteBlock) {
    Add(AreaCoils, 1);
    Add(AreaHoldingRegisters, 3);
    Add(AreaHoldingRegisters, 4);
    Add(AreaHoldingRegisters, 9);
    Open();
    FMaster.SetBooleanValue(0, 1);
    FMaster.SetIntegerValue(1, 258);
    FMaster.SetIntegerValue(2, -1);
    FMaster.SetIntegerValue(3, -2);
    FSlave->Script({Reply({SlaveId, 5, 0, 0, 0xFF, 0}), Reply({SlaveId, 16, 0, 2, 0, 2}),
                    Reply({SlaveId, 6, 0, 8, 0xFF, 0xFE})});
    EXPECT_TRUE(Writes());
    std::vector<std::string> expected{Rtu({SlaveId, 5, 0, 0, 0xFF, 0}),
                                      Rtu({SlaveId, 16, 0, 2, 0, 2, 4, 1, 2, 0xFF, 0xFF}),
                                      Rtu({SlaveId, 6, 0, 8, 0xFF, 0xFE})};
    EXPECT_EQ(FSlave->Requests(), expected);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(State(i), StateUnread) << i; // read back by the next read pass
}

TEST_F(TPasses, OddRegisterAnswerGives1007) {
    Add(AreaHoldingRegisters, 1);
    Add(AreaHoldingRegisters, 2);
    Open();
    FSlave->Script({Reply({SlaveId, 3, 3, 0, 1, 2})});
    EXPECT_FALSE(Reads());
    EXPECT_EQ(FMaster.ErrorCode(), 1007);
    EXPECT_EQ(FMaster.ErrorCount(), 1);
    EXPECT_TRUE(FMaster.IsOnLine()); // the slave did answer
    EXPECT_EQ(State(0), StateUnread);
    EXPECT_EQ(Value(0), 0);
}

TEST_F(TPasses, ShortAnswerDeliversWhatItHolds) {
    for (int32_t a = 1; a <= 3; ++a)
        Add(AreaHoldingRegisters, a);
    Open();
    FSlave->Script({Reply({SlaveId, 3, 4, 0, 7, 0, 8})});
    EXPECT_TRUE(Reads());
    EXPECT_EQ(State(1), StateValid);
    EXPECT_EQ(Value(1), 8);
    EXPECT_EQ(State(2), StateUnread);
    EXPECT_EQ(FMaster.ErrorCount(), 0);
}

// No write function: the block's first member fails without a request, one block at a
// time, and is read again.
TEST_F(TPasses, WriteOnADiscreteInput) {
    Add(AreaDiscreteInputs, 1);
    Add(AreaDiscreteInputs, 2);
    Open();
    FMaster.SetBooleanValue(0, 1);
    FMaster.SetBooleanValue(1, 1);
    EXPECT_FALSE(Writes());
    EXPECT_EQ(FMaster.ErrorCode(), 2005);
    EXPECT_EQ(FMaster.ErrorCount(), 1);
    EXPECT_EQ(State(0), StateFailed);
    EXPECT_EQ(State(1), StateWritePending);
    EXPECT_FALSE(Writes()); // the next cycle's write pass
    EXPECT_EQ(FMaster.ErrorCount(), 2);
    EXPECT_EQ(State(1), StateFailed);
    EXPECT_TRUE(FSlave->Requests().empty());
    EXPECT_FALSE(FMaster.IsOnLine()); // untouched since the open
    FSlave->Script({Reply({SlaveId, 2, 1, 3})});
    EXPECT_TRUE(Reads());
    EXPECT_EQ(State(0), StateValid);
    EXPECT_EQ(Value(1), 255);
}

TEST_F(TPasses, FailedWriteStaysPending) {
    Add(AreaHoldingRegisters, 1);
    Open();
    FMaster.SetDecimalValue(0, 5);
    EXPECT_FALSE(Writes()); // silence
    EXPECT_EQ(FMaster.ErrorCode(), 2120);
    EXPECT_EQ(FMaster.ErrorCount(), 1);
    EXPECT_FALSE(FMaster.IsOnLine());
    EXPECT_EQ(State(0), StateWritePending);
    EXPECT_EQ(FMaster.Item(0)->WriteValue, 5);
}

TEST_F(TPasses, ClosedLineSendsNothing) {
    Add(AreaHoldingRegisters, 1);
    EXPECT_FALSE(Reads());
    EXPECT_FALSE(FMaster.IsOnLine());
    EXPECT_EQ(FMaster.ErrorCount(), 0);
    EXPECT_EQ(FMaster.ErrorCode(), 0);
}

// A setter that waits for a read exchange gets in before the stores: its write survives,
// the other members of the block are delivered.
TEST_F(TPasses, SetterDuringAReadExchangeIsNotLost) {
    Add(AreaHoldingRegisters, 1);
    Add(AreaHoldingRegisters, 2);
    Open(1000);
    FSlave->Script({Reply({SlaveId, 3, 4, 0, 1, 0, 2}, 80)});
    std::thread pass([&] { Reads(); });
    ASSERT_TRUE(FSlave->WaitForRequests(1, 2000));
    EXPECT_TRUE(FMaster.SetDecimalValue(0, 77)); // waits for the exchange
    pass.join();
    EXPECT_EQ(State(0), StateWritePending);
    EXPECT_EQ(FMaster.Item(0)->WriteValue, 77);
    EXPECT_EQ(State(1), StateValid);
    EXPECT_EQ(Value(1), 2);
}

} // namespace poll_passes_test

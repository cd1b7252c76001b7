// Every direct request refuses a closed channel (base + 4) and a started one (base + 5)
// before anything is sent, and leaves the buffer as it was.
#include <gtest/gtest.h>

#include "direct_ops.h"
#include "fixtures/pty_pair.h"

namespace refusals_api_test {

namespace {

constexpr int16_t Channel = 9;

class DirectRefusals : public testing::TestWithParam<TDirectOp> {
protected:
    void SetUp() override {
        ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FLine.SlavePath().c_str()));
        ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
        ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 50, 5, 1));
    }
    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
    }

    // Calls the request with a buffer of ones and expects code, the buffer unchanged and
    // nothing on the line.
    void ExpectRefused(int32_t code) {
        const TDirectOp& op = GetParam();
        TElements values(4, 1);
        EXPECT_EQ(op.Base + code, op.Call(Channel, 1, 1, 2, values, -1));
        EXPECT_EQ(TElements(4, 1), values);
        EXPECT_EQ("", FLine.Read(1, 50));
    }

    TPtyPair FLine;
};

TEST_P(DirectRefusals, ClosedChannel) {
    ExpectRefused(4);
}

TEST_P(DirectRefusals, StartedChannel) {
    ASSERT_TRUE(QUENDA_OpenComm(Channel));
    ASSERT_TRUE(QUENDA_StartComm(Channel)); // no items: the worker itself sends nothing
    ExpectRefused(5);
}

INSTANTIATE_TEST_SUITE_P(AllSix, DirectRefusals, testing::ValuesIn(DirectOps()), OpName);

} // namespace

} // namespace refusals_api_test

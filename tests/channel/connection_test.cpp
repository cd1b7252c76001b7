// What opening a TCP channel changes in the channel itself.
#include <gtest/gtest.h>

#include <memory>

#include "channel/modbus_master.h"
#include "fixtures/loopback_listener.h"
#include "fixtures/wait_until.h"

namespace connection_test {

// TCP answers always come RTU-framed; the mode stays so until SetComm chooses again.
TEST(ConnectionFraming, OpeningTcpSetsRtuModeUntilSetCommChangesIt) {
    TLoopbackPort refusing(false);
    TModbusMaster m;
    ASSERT_TRUE(m.SetComm(1, 1, 9600, 0, 8, 0, 0));
    ASSERT_EQ(m.SerialMode(), 1);
    ASSERT_TRUE(m.SetParam(2, "127.0.0.1", refusing.Port(), 50, 10, 1));
    EXPECT_TRUE(m.OpenComm());
    EXPECT_EQ(m.SerialMode(), 2);
    ASSERT_TRUE(WaitUntil([&] { return m.ErrorCount() == 1; }));
    EXPECT_TRUE(m.CloseComm());
    ASSERT_TRUE(m.SetParam(1, "", 502, 50, 10, 1));
    EXPECT_EQ(m.SerialMode(), 2);
    ASSERT_TRUE(m.SetComm(1, 1, 9600, 0, 8, 0, 0));
    EXPECT_EQ(m.SerialMode(), 1);
}

// A channel destroyed while its attempt is failing on the socket's thread: the report
// must never reach parts of the channel already released.
TEST(ConnectionLifetime, DestroyedWhileTheRefusalIsReported) {
    TLoopbackPort refusing(false);
    for (int round = 0; round < 300; ++round) {
        auto m = std::make_unique<TModbusMaster>();
        ASSERT_TRUE(m->SetParam(2, "127.0.0.1", refusing.Port(), 50, 10, 1));
        ASSERT_TRUE(m->OpenComm());
        // Let the refusal come close to the destruction, earlier or later by turns.
        for (volatile int spin = 0; spin < round * 20; spin = spin + 1) {
        }
    }
}

} // namespace connection_test

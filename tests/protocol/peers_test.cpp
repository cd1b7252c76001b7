/*
 * Runs the master against two independent Modbus implementations, so that a mistake shared by this
 * project's own encoder and decoder cannot hide. The libmodbus peer is seeded with known tables,
 * answers reads from them and is then inspected directly after the writes; the pymodbus slave
 * covers ASCII in the same way. Request addresses count from 1 while the slaves' tables count from
 * 0, so coil 8 is checked at index 7.
 */
#include <gtest/gtest.h>

#include <memory>

#include "channel/modbus_master.h"
#include "fixtures/bytes.h"
#include "fixtures/libmodbus_slave.h"
#include "fixtures/links.h"
#include "fixtures/null_modem.h"
#include "fixtures/pymodbus_slave.h"
#include "fixtures/wait_until.h"

namespace peers_test {

namespace {
// Bits as a slave packs them: the first one in the lowest bit of the first byte.
std::string PackBits(const std::vector<int>& bits) {
    // Rounds up to whole bytes: 10 bits take 2 bytes, and the unused high bits of the last one
    // stay zero.
    std::string packed((bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) packed[i / 8] = static_cast<char>(packed[i / 8] | (1 << (i % 8)));
    return packed;
}

// first is a table index counted from 0, one less than the address in the matching request.
std::vector<int> BitsFrom(int first, int count, int (*bit)(int)) {
    std::vector<int> bits;
    for (int a = first; a < first + count; ++a)
        bits.push_back(bit(a));
    return bits;
}

// A channel to a libmodbus slave over loopback TCP or over RTU on a null modem.
struct TLibmodbusPeer {
    // Members are destroyed in reverse order, so the modem outlives both the slave and the master
    // that use its two ends.
    std::unique_ptr<TNullModem> Modem;
    std::unique_ptr<TLibmodbusSlave> Slave;
    TModbusMaster Master;

    // A constructor cannot report that the line failed to open, so the test has to check IsOpened
    // before it sends anything.
    explicit TLibmodbusPeer(int transport) {
        if (transport == 2) {
            Slave = TLibmodbusSlave::Tcp();
        } else {
            Modem.reset(new TNullModem);
            Slave = TLibmodbusSlave::Rtu(Modem->PathB(), 1);
            Master.SetComm(1, 2, 115200, 0, 8, 0, 0);
            Master.SetCommDevice(Modem->PathA());
        }
        Master.SetParam(transport, "127.0.0.1", Slave->Port(), 1000, 20, 2);
        Master.OpenComm();
        WaitUntil([this] { return Master.IsOpened(); }, 2000);
        // Each table gets its own pattern, so a read served from the wrong table or shifted by one
        // entry gives different data.
        Slave->WithMapping([](modbus_mapping_t* m) {
            for (int i = 0; i < 100; ++i) {
                m->tab_registers[i] = static_cast<uint16_t>(0x100 + i);
                m->tab_input_registers[i] = static_cast<uint16_t>(0x200 + i);
                m->tab_bits[i] = i % 3 == 0;
                m->tab_input_bits[i] = i % 2;
            }
        });
    }
    // Closes the master's line before the slave and the modem are torn down.
    ~TLibmodbusPeer() { Master.CloseComm(); }
};

class Peers : public testing::TestWithParam<TLink> {};
} // namespace

TEST_P(Peers, LibmodbusAnswersEveryCode) {
    const int transport = GetParam().Transport;
    TLibmodbusPeer peer(transport);
    ASSERT_TRUE(peer.Master.IsOpened()) << transport;
    // data is taken by value: it carries the request's data in and, for reads, the answer's data
    // out, without one call affecting the next.
    auto run = [&](int function, int address, int quantity, ByteString data) {
        EXPECT_EQ(peer.Master.ExecuteRequest(2, 1, function, address, quantity, data), 0)
            << "transport " << transport << " code " << function;
        return data;
    };
    // Address 3 is index 2, so the two registers hold 0x102 and 0x103.
    EXPECT_EQ(run(3, 3, 2, ""), Bytes({0x01, 0x02, 0x01, 0x03}));
    EXPECT_EQ(run(4, 1, 1, ""), Bytes({0x02, 0x00}));
    EXPECT_EQ(run(1, 1, 10, ""), PackBits(BitsFrom(0, 10, [](int i) { return int(i % 3 == 0); })));
    EXPECT_EQ(run(2, 2, 12, ""), PackBits(BitsFrom(1, 12, [](int i) { return i % 2; })));
    const ByteString id = run(17, 0, 0, "");
    // Skips the first byte, then expects the run indicator 0xFF and the start of libmodbus's
    // identification text.
    EXPECT_EQ(id.substr(1, 4), "\xFFLMB");
    // Both single-coil writes change the seeded value: index 7 starts off and index 0 starts on.
    run(5, 8, 0, Bytes({0xFF, 0x00}));
    run(5, 1, 0, Bytes({0x00, 0x00}));
    run(6, 10, 0, Bytes({0xBE, 0xEF}));
    run(15, 21, 17, Bytes({0xFF, 0x00, 0x01, 0x00})); // padded to even: one byte unsent
    run(15, 51, 3, Bytes({0x05}));
    run(16, 31, 2, Bytes({0x12, 0x34, 0x56, 0x78}));
    peer.Slave->WithMapping([](modbus_mapping_t* m) { m->tab_registers[40] = 0x12; });
    // The AND mask is 0xF2F2 and the OR mask 0x0025: (0x12 & 0xF2F2) | (0x25 & ~0xF2F2) = 0x12 |
    // 0x05 = 0x17.
    run(22, 41, 0, Bytes({0xF2, 0xF2, 0x00, 0x25}));
    peer.Slave->WithMapping([&](modbus_mapping_t* m) {
        EXPECT_EQ(m->tab_bits[7], 1);
        EXPECT_EQ(m->tab_bits[0], 0);
        EXPECT_EQ(m->tab_registers[9], 0xBEEF);
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(m->tab_bits[20 + i], i < 8 || i == 16 ? 1 : 0) << "coil " << 21 + i;
        // The first coil after the block of 17 must keep its seeded value.
        EXPECT_EQ(m->tab_bits[37], 37 % 3 == 0);
        EXPECT_EQ(m->tab_bits[50] + 2 * m->tab_bits[51] + 4 * m->tab_bits[52], 5);
        EXPECT_EQ(m->tab_registers[30], 0x1234);
        EXPECT_EQ(m->tab_registers[31], 0x5678);
        EXPECT_EQ(m->tab_registers[40], 0x17);
    });
}

INSTANTIATE_TEST_SUITE_P(Links, Peers, testing::ValuesIn(LinksWhere(LibmodbusLink)), LinkName);

TEST(Peers, PymodbusAnswersAsciiReadsAndWrites) {
    TNullModem modem;
    TPymodbusSlave slave(modem.PathB(), 1);
    ASSERT_TRUE(slave.WaitReady(15000));
    TModbusMaster master;
    master.SetComm(1, 1, 115200, 0, 8, 0, 0);
    master.SetCommDevice(modem.PathA());
    master.SetParam(1, "", 502, 1000, 50, 3);
    ASSERT_TRUE(master.OpenComm());
    ByteString data;
    ASSERT_EQ(master.ExecuteRequest(1, 1, 3, 5, 2, data), 0);
    // This slave's registers start out as 1000 plus their address.
    EXPECT_EQ(data, Bytes({0x03, 0xED, 0x03, 0xEE})); // 1005, 1006
    data = Bytes({0x05, 0x00});                       // 3 coils, padded: on, off, on
    EXPECT_EQ(master.ExecuteRequest(1, 1, 15, 10, 3, data), 0);
    data = Bytes({0xFF, 0x00, 0x01}); // 17 coils: 8 on, 8 off, 1 on
    EXPECT_EQ(master.ExecuteRequest(1, 1, 15, 30, 17, data), 0);
    data = Bytes({0x12, 0x34, 0xAB, 0xCD});
    EXPECT_EQ(master.ExecuteRequest(1, 1, 16, 60, 2, data), 0);
    master.CloseComm();

    const std::vector<int> coils = slave.Coils(), registers = slave.Registers();
    ASSERT_EQ(coils.size(), 100u);
    ASSERT_EQ(registers.size(), 100u);
    // Coils 10 to 12 were written; coil 13 must still have its initial value, on only for
    // multiples of 3.
    EXPECT_EQ((std::vector<int>(coils.begin() + 9, coils.begin() + 13)),
              (std::vector<int>{1, 0, 1, 13 % 3 == 0}));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(coils[29 + i], i < 8 || i == 16 ? 1 : 0) << "coil " << 30 + i;
    EXPECT_EQ(coils[46], 47 % 3 == 0);
    EXPECT_EQ(registers[59], 0x1234);
    EXPECT_EQ(registers[60], 0xABCD);
    // Register 62 follows the two written ones and must be untouched.
    EXPECT_EQ(registers[61], 1062);
}

} // namespace peers_test

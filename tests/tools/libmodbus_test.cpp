// quenda-poll against an independent slave (libmodbus over TCP): the tools are not only
// tested against each other.
#include <gtest/gtest.h>

#include "fixtures/libmodbus_slave.h"
#include "process.h"

namespace libmodbus_test {

TEST(PollToolLibmodbus, ReadsAndWritesAnotherImplementationsSlave) {
    auto slave = TLibmodbusSlave::Tcp();
    slave->WithMapping([](modbus_mapping_t* m) {
        m->tab_registers[99] = 0x1234;  // address 100
        m->tab_registers[100] = 0xFFFE; // 101
        m->tab_registers[10] = 0x0000;  // 11-12: 100.0f, low word first
        m->tab_registers[11] = 0x42C8;
        m->tab_input_registers[4] = 777; // 5
        m->tab_bits[6] = 1;              // coil 7
        m->tab_input_bits[0] = 1;        // discrete input 1
    });
    std::string port = std::to_string(slave->Port());
    // Options first, then the host: the values after it are written.
    struct tagCase {
        std::vector<std::string> Args;
        const char* Expected;
    } reads[] = {
        {{"-r", "100", "-c", "2", "-T", "int16"}, "[100]: 4660\n[101]: -2\n"},
        {{"-r", "11", "-T", "float"}, "[11]: 100\n"},
        {{"-t", "input", "-r", "5"}, "[5]: 777\n"},
        {{"-t", "coils", "-r", "6", "-c", "2"}, "[6]: 0\n[7]: 1\n"},
        {{"-t", "discrete", "-c", "2"}, "[1]: 1\n[2]: 0\n"},
    };
    for (const auto& c : reads) {
        std::vector<std::string> args = {QUENDA_POLL_PATH, "--once", "-p", port};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        args.push_back("127.0.0.1");
        tagRunResult r = RunProgram(args);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out, c.Expected);
    }
    tagRunResult w =
        RunProgram({QUENDA_POLL_PATH, "-p", port, "-r", "20", "127.0.0.1", "5", "6", "7"});
    EXPECT_EQ(w.Status, 0) << w.Err;
    w = RunProgram(
        {QUENDA_POLL_PATH, "-p", port, "-t", "coils", "-r", "30", "127.0.0.1", "1", "0", "1"});
    EXPECT_EQ(w.Status, 0) << w.Err;
    slave->WithMapping([](modbus_mapping_t* m) {
        EXPECT_EQ(m->tab_registers[19], 5);
        EXPECT_EQ(m->tab_registers[20], 6);
        EXPECT_EQ(m->tab_registers[21], 7);
        EXPECT_EQ(m->tab_bits[29], 1);
        EXPECT_EQ(m->tab_bits[30], 0);
        EXPECT_EQ(m->tab_bits[31], 1);
    });
    // The slave saw exactly the writes: function 16 for the registers, 15 for the coils.
    auto requests = slave->Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(requests[requests.size() - 2][1]), 16);
    EXPECT_EQ(static_cast<uint8_t>(requests.back()[1]), 15);
}

} // namespace libmodbus_test

// The Linux side of the Windows stage's TCP tests: the tests' libmodbus slave
// (tests/fixtures/libmodbus_slave.cpp) on loopback, serving any number of connections
// until it is sent SIGTERM or its lifetime ends.
//   quenda-win-slave <port file> <lifetime s>
// Its memory starts as tests/win/slave_port.h describes; the port is written to the file
// once the slave listens.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../slave_port.h"
#include "fixtures/libmodbus_slave.h"

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnSignal(int) {
    Stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port file> <lifetime s>\n", argv[0]);
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    auto slave = TLibmodbusSlave::Tcp();
    slave->WithMapping([](modbus_mapping_t* m) {
        for (int i = 0; i < m->nb_input_registers; ++i)
            m->tab_input_registers[i] = InputRegisterAt(i + 1);
        for (int i = 0; i < m->nb_input_bits; ++i)
            m->tab_input_bits[i] = InputOn(i + 1) ? 1 : 0;
    });
    const std::string path = argv[1];
    const std::string partial = path + ".new";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) return 1;
    std::fprintf(file, "%d\n", slave->Port());
    std::fclose(file);
    std::rename(partial.c_str(), path.c_str()); // readers never see half a number
    const int lifetimeMs = std::atoi(argv[2]) * 1000;
    for (int waited = 0; !Stop && waited < lifetimeMs; waited += 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::remove(path.c_str());
    return 0;
}

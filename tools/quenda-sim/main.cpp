// quenda-sim: a simulated Modbus slave (TCP, RTU or ASCII) for trying hosts without hardware.
#include <cstdio>

#include "sim_slave.h"

int main(int argc, char** argv) {
    tagSimOptions options;
    std::string error;
    bool help = false;
    if (!ParseSimOptions(argc, argv, options, error, help)) {
        if (help) {
            std::fputs(SimUsage(), stdout);
            return 0;
        }
        std::fprintf(stderr, "quenda-sim: %s\n(see quenda-sim --help)\n", error.c_str());
        return 2;
    }
    InstallStopHandlers();
    TSimSlave slave(options);
    error = slave.Prepare();
    if (!error.empty()) {
        std::fprintf(stderr, "quenda-sim: %s\n", error.c_str());
        return 2;
    }
    return options.Framing == TSimFraming::Tcp ? RunTcp(slave, options) : RunSerial(slave, options);
}

#pragma once
#include <string>

#include "sim_frames.h"

// The command line of quenda-sim.
struct tagSimOptions {
    TSimFraming Framing = TSimFraming::Tcp;
    std::string Host = "127.0.0.1";
    int Port = 5020;    // 0: any free port, printed at start
    std::string Device; // empty: a pseudo-terminal is created
    int Baud = 19200;
    char Parity = 'N';
    int DataBits = 8;
    int StopBits = 1;
    int Slave = 1;
    bool Static = false;
    bool Log = false;
    double Duration = 0; // seconds; 0 runs until a signal
};

// Fills options from argv; false with a message in error (or help set for --help).
bool ParseSimOptions(int argc, char** argv, tagSimOptions& options, std::string& error, bool& help);
const char* SimUsage();

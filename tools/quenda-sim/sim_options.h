#pragma once
#include <string>
#include <vector>

#include "sim_frames.h"
#include "sim_identity.h"

// Faults the simulated slave produces on demand, for testing how a host copes.
struct tagSimFaults {
    int DelayMs = 0;        // before each answer
    int JitterMs = 0;       // plus 0..JitterMs at random
    double Drop = 0;        // probability of no answer at all
    double Corrupt = 0;     // probability of a bad checksum (TCP: a wrong transaction id)
    int Exception = 0;      // exception code answered instead, 0: none
    int ExceptionFirst = 1; // 1-based addresses a request must touch to get it
    int ExceptionLast = 65536;
};

// The command line of quenda-sim.
struct tagSimOptions {
    TSimFraming Framing = TSimFraming::Tcp;
    // The framing on the TCP socket: Modbus TCP, or RTU or ASCII as a serial gateway
    // passes it, with the serial rules (slave 0 a broadcast).
    TSimFraming TcpFraming = TSimFraming::Tcp;
    std::string Host = "127.0.0.1";
    int Port = 5020;    // 0: any free port, printed at start
    std::string Device; // empty: a pseudo-terminal is created
    int Baud = 19200;
    char Parity = 'E'; // N, E, O, M (mark), S (space); even as Modbus masters expect
    int DataBits = 8;
    int StopBits = 1;
    std::vector<int> Slaves = {1}; // each answers with its own memory
    std::string SlaveText = "1";   // as given, for the start line
    tagSimFaults Faults;
    tagSimIdentity Identity; // its device identification (function 43/14)
    std::string MemoryFile;  // presets, read at start
    bool Static = false;
    bool Log = false;
    double Duration = 0; // seconds; 0: until SIGINT/SIGTERM
};

// Fills options from argv; false with a message in error (or help set for --help).
bool ParseSimOptions(int argc, char** argv, tagSimOptions& options, std::string& error, bool& help);
// "1,2,5:9" (as mbpoll writes lists) into ids 1..247; false with the reason in error.
bool ParseSlaveList(const std::string& text, std::vector<int>& slaves, std::string& error);
const char* SimUsage();

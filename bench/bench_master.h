#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The line a master talks over: Modbus TCP to a loopback port, or RTU on a pty.
struct tagBenchLine {
    bool Rtu = false;
    int Port = 0;
    std::string Device;
    int Slave = 1;
    int TimeoutMs = 1000;
    int Baud = 115200; // a pty ignores it; the paced relay keeps to it
    // The floor waits for each answer in poll() on the line and on a second descriptor, as
    // a master must that a close on another thread can interrupt, before it reads.
    bool FloorWaits = false;
};

// The three masters the runner compares; the order is that of the table's columns.
enum TMasterKind { mkQuenda, mkLibmodbus, mkFloor, MasterKinds };
const char* MasterName(TMasterKind kind);

// One master driven through blocking requests on the calling thread. Addresses are the
// 0-based ones on the wire. A request on a master that is not open fails at once.
class TBenchMaster {
public:
    virtual ~TBenchMaster() = default;
    virtual bool Open() = 0;
    virtual bool Read(int address, int quantity, uint16_t* values) = 0;
    virtual bool Write(int address, int quantity, const uint16_t* values) = 0;
    // A read the slave refuses: true when it was answered with exception 2.
    virtual bool ReadRefused(int address, int quantity) = 0;
    virtual void Close() = 0;
};

// channel is the library channel a QUENDA master uses; the others ignore it.
std::unique_ptr<TBenchMaster> MakeMaster(TMasterKind kind, const tagBenchLine& line,
                                         int16_t channel);
std::unique_ptr<TBenchMaster> MakeQuendaMaster(const tagBenchLine& line, int16_t channel);
std::unique_ptr<TBenchMaster> MakeLibmodbusMaster(const tagBenchLine& line);
std::unique_ptr<TBenchMaster> MakeFloorMaster(const tagBenchLine& line);

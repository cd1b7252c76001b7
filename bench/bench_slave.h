#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/byte_string.h"
#include "sim_frames.h"
#include "sim_memory.h"

// The benchmark's slave: one thread, one epoll set, serving any number of Modbus TCP
// connections, a pseudo-terminal with RTU framing, and a "silent" port whose connections
// are read but never answered. It counts the requests it answers. Commands arrive one
// byte each on stdin ('c' count, 'd' drop the silent connections); its end closes the slave,
// so it never outlives the runner.
//
// Requests of functions 1..6, 15 and 16 whose (0-based) address lies in the refused range
// are answered with exception 2 (illegal data address), as a device answers for registers
// it does not have; they count as answered.
//
// On the pseudo-terminal, slave SilentSlaveId is never answered: a slave switched off on a
// shared bus.
constexpr int SilentSlaveId = 247;
constexpr int RefusedFirst = 9000;
constexpr int RefusedCount = 1000;

class TBenchSlave {
public:
    TBenchSlave() = default;
    ~TBenchSlave();
    TBenchSlave(const TBenchSlave&) = delete;
    TBenchSlave& operator=(const TBenchSlave&) = delete;

    bool Start();
    // The line the runner reads first: "tcp=<port> silent=<port> pty=<path>".
    std::string Greeting() const;
    void Run();

private:
    struct tagConnection {
        bool Silent = false;
        ByteString Input;
    };

    bool Watch(int fd);
    void Accept(int listener, bool silent);
    void ServeTcp(int fd, tagConnection& connection);
    void ServePty();
    bool Control();
    void DropSilent();
    void Drop(int fd);
    // Answers every complete request in buffer on fd; false when the stream is broken.
    bool AnswerAll(TSimFraming framing, ByteString& buffer, int fd);

    int FEpoll = -1;
    int FListener = -1;
    int FSilentListener = -1;
    int FPtyMaster = -1;
    int FPtySlave = -1;
    int FTcpPort = 0;
    int FSilentPort = 0;
    std::string FPtyPath;
    ByteString FPtyInput;
    uint64_t FAnswered = 0;
    TSimMemory FMemory;
    std::unordered_map<int, tagConnection> FConnections;
};

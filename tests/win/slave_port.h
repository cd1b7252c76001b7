#pragma once
// The port of the libmodbus slave that runs on Linux for the Windows stage
// (tests/win/slave): ctest starts it before these tests and names its port file in
// QUENDA_SLAVE_PORT_FILE. 0 when there is none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

inline int SlavePort() {
    const char* path = std::getenv("QUENDA_SLAVE_PORT_FILE");
    if (path == nullptr) return 0;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    int port = 0;
    if (std::fscanf(file, "%d", &port) != 1) port = 0;
    std::fclose(file);
    return port;
}

// What the slave holds at start (tests/win/slave/tcp_slave_main.cpp): input register a
// (1-based) holds InputRegisterAt(a), discrete input a is on when InputOn(a).
inline uint16_t InputRegisterAt(int address) {
    return static_cast<uint16_t>(address * 7 + 3);
}
inline bool InputOn(int address) {
    return address % 3 == 0;
}

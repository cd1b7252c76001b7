#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/scripted_slave.h"

// The three framings a case runs over: channel transport and mode, and how a slave
// frames its answers.
struct TFramingCase {
    const char* Name;
    int Transport;
    int Mode;
    TScriptFraming Slave;
    // Read one holding register at address 1 of slave 1, the first request of a channel.
    std::string ExampleRequest;
};

inline const std::vector<TFramingCase>& AllFramings() {
    static const std::vector<TFramingCase> framings = {
        {"Rtu", 1, 2, TScriptFraming::Rtu, Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A})},
        {"Ascii", 1, 1, TScriptFraming::Ascii, ":010300000001FB\r\n"},
        {"Tcp", 2, 2, TScriptFraming::Tcp,
         Bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01})},
    };
    return framings;
}

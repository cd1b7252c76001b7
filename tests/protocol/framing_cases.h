#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "fixtures/scripted_slave.h"

// The three framings a case runs over: channel transport and mode, and how a slave
// frames its answers.
struct TFramingCase {
    const char* Name;
    int Transport;
    int Mode;
    TScriptFraming Slave;
};

inline const std::vector<TFramingCase>& AllFramings() {
    static const std::vector<TFramingCase> framings = {
        {"Rtu", 1, 2, TScriptFraming::Rtu},
        {"Ascii", 1, 1, TScriptFraming::Ascii},
        {"Tcp", 2, 2, TScriptFraming::Tcp},
    };
    return framings;
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

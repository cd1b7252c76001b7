#pragma once
// The test program's end of quenda-win-peer (peer_main.cpp), which runs it: the peer's
// ports, and its commands (one line out, one line back over a loopback connection).
#include "base/winsock_api.h"

#include <cstdlib>
#include <string>
#include <vector>

inline int PeerNumber(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? 0 : std::atoi(value);
}

inline int PeerTcpPort() {
    return PeerNumber("QUENDA_PEER_TCP");
}

inline int PeerCom() {
    return PeerNumber("QUENDA_TEST_COM");
}

inline bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's event waits on a pseudo-terminal work only with the terminal shim
// (tests/win/serial/pty_modem_shim.c), which the peer announces.
inline bool ComWaitsWork() {
    return !UnderWine() || std::getenv("QUENDA_TEST_PTY_SHIM") != nullptr;
}

// The peer's answer to one command; "" when the peer cannot be reached.
inline std::string PeerCommand(const std::string& command) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return "";
    std::string reply;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(PeerNumber("QUENDA_PEER_CONTROL")));
    const std::string line = command + "\n";
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(s, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size())) {
        char c;
        while (recv(s, &c, 1, 0) == 1 && c != '\n')
            reply += c;
    }
    closesocket(s);
    WSACleanup();
    return reply;
}

// The requests the peer's RTU slave received since the last asking (slave address and
// PDU in hex, no CRC).
inline std::vector<std::string> PeerRequests() {
    std::vector<std::string> requests;
    const std::string text = PeerCommand("requests");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        requests.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return requests;
}

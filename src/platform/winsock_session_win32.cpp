#include "base/winsock_api.h"

#include <mutex>

#include "platform/winsock_session.h"

namespace {
std::mutex WinsockLock;
bool WinsockStarted = false; // under WinsockLock
} // namespace

int StartWinsock() {
    std::lock_guard<std::mutex> lock(WinsockLock);
    if (WinsockStarted) return 0;
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(2, 2), &data);
    WinsockStarted = result == 0;
    return result;
}

// Under the loader lock, but with every socket of the library closed and no thread of its
// own left: this only drops the library's reference (the host's own stay).
void EndWinsock() {
    std::lock_guard<std::mutex> lock(WinsockLock);
    if (!WinsockStarted) return;
    WinsockStarted = false;
    WSACleanup();
}

// The child of unload_test's process-exit case: loads QUENDA.dll, starts three channels
// polling the slave and ends its process with them started.
//   quenda_unload_child exit             returns from main while they poll
//   quenda_unload_child free-then-exit   first FreeLibrary, then returns from main
// Exit code 0 when everything was set up, 1 otherwise.
#include <chrono>
#include <cstring>
#include <thread>

#include "quenda_module.h"
#include "slave_port.h"

namespace {
bool Started(const TQuendaModule& dll, uint32_t c, int port) {
    if (BoolResult(dll.Call("SetParam", {c, 2, PointerSlot("127.0.0.1"),
                                         static_cast<uint32_t>(port), 300, 1, 1})) != 1)
        return false;
    if (IntResult(dll.Call("AddItem", {c, 0, 1, 3, 1, 2})) != 0) return false;
    if (BoolResult(dll.Call("OpenComm", {c})) != 1) return false;
    for (int i = 0; i < 500 && BoolResult(dll.Call("IsOpened", {c})) != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return BoolResult(dll.Call("StartComm", {c})) == 1;
}
} // namespace

int main(int argc, char** argv) {
    const int port = SlavePort();
    if (argc != 2 || port == 0) return 1;
    TQuendaModule* dll = new TQuendaModule; // never destroyed: the process just ends
    if (dll->Handle() == nullptr) return 1;
    for (uint32_t c : {50u, 51u, 52u})
        if (!Started(*dll, c, port)) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::strcmp(argv[1], "free-then-exit") == 0) {
        if (!dll->Free()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return 0;
}

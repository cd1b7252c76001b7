// The Windows entry point: the channel table is built at process attach and
// destroyed at process detach.
//
// The entry point runs under the loader lock, and a thread cannot end while it is held (its
// end notifies the loaded DLLs under that lock). So nothing here waits for a thread,
// creates one, or loads a DLL (Winsock is started by the first socket Open, never here).
// Waiting is avoided by construction: every thread that runs the library's code holds a
// reference on QUENDA.dll until it has been joined or has ended (platform/module_hold.h,
// platform/client_socket_win32.cpp). While a channel is started the DLL is therefore never
// unloaded, whatever FreeLibrary the host calls; once the process detach of an unload runs,
// no library thread exists, and destroying the channels stops no worker and waits for none
// (a worker that ended by itself is joined, but it has ended already).
#include "base/windows_api.h"

#include <new>

#include "channel/modbus_master.h"
#include "frame/channel_table.h"
#include "platform/winsock_session.h"

namespace {
// Built at attach, channel 0 first; destroyed at detach, channel 254 first. Never resized,
// so the exports read it without a lock.
TModbusMaster* ChannelTable = nullptr;

// One block for all the channels, then the channels in ascending order. A failed
// allocation or construction refuses the load, with what was built destroyed again.
bool BuildTable() {
    void* block = ::operator new(sizeof(TModbusMaster) * ChannelCount, std::nothrow);
    if (block == nullptr) return false;
    TModbusMaster* table = static_cast<TModbusMaster*>(block);
    int built = 0;
    try {
        for (; built < ChannelCount; ++built)
            new (&table[built]) TModbusMaster;
    } catch (...) {
        while (built > 0)
            table[--built].~TModbusMaster();
        ::operator delete(block);
        return false;
    }
    ChannelTable = table;
    return true;
}

void DestroyTable() {
    TModbusMaster* table = ChannelTable;
    ChannelTable = nullptr;
    if (table == nullptr) return;
    for (int i = ChannelCount - 1; i >= 0; --i)
        table[i].~TModbusMaster();
    ::operator delete(static_cast<void*>(table));
}
} // namespace

TModbusMaster* ChannelAt(int16_t channel) {
    if (channel < 0 || channel >= ChannelCount || ChannelTable == nullptr) return nullptr;
    return &ChannelTable[channel];
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return BuildTable() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        // FreeLibrary (reserved null): the channels go, 254 first, and with their sockets
        // closed the library's Winsock reference. At process exit (reserved not null) the
        // system has already ended every other thread, maybe inside a lock of a channel:
        // nothing is destroyed, the system reclaims it all.
        if (reserved == nullptr) {
            DestroyTable();
            EndWinsock();
        }
        return TRUE;
    default:
        return TRUE;
    }
}

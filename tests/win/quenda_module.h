#pragma once
// QUENDA.dll as a host that does not link it sees it: LoadLibrary, then each export found
// by name or by ordinal, and called through 32-bit stack slots (stack_slots.h).
#include "base/windows_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/export_list.h"
#include "stack_slots.h"

// The 39 exports in ordinal order, and how many 32-bit slots each takes
// (the channel included; a double counts two, the item record of SetItem five).
struct TExportSlots {
    std::string Name;
    int Ordinal;
    int Slots;
};

inline std::vector<TExportSlots> DllExports() {
    static const int slots[39] = {0, 1, 6, 7, 2, 1, 3, 7, 7, 8, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1,
                                  1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 6, 6, 6, 6, 6, 6};
    std::vector<TExportSlots> exports;
    for (int i = 0; i < 39; ++i)
        exports.push_back({ExportedFunctions()[i], i + 1, slots[i]});
    return exports;
}

class TQuendaModule {
public:
    // Loads QUENDA.dll from the program's own folder.
    TQuendaModule() : FModule(LoadLibraryW(L"QUENDA.dll")) {}
    ~TQuendaModule() { Free(); }
    TQuendaModule(const TQuendaModule&) = delete;
    TQuendaModule& operator=(const TQuendaModule&) = delete;

    HMODULE Handle() const { return FModule; }
    bool Free() {
        if (FModule == nullptr) return true;
        const bool freed = FreeLibrary(FModule) != 0;
        FModule = nullptr;
        return freed;
    }
    const void* ByName(const std::string& name) const {
        return reinterpret_cast<const void*>(GetProcAddress(FModule, name.c_str()));
    }
    const void* ByOrdinal(int ordinal) const {
        return reinterpret_cast<const void*>(
            GetProcAddress(FModule, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal))));
    }
    // Calls the export through its slots; the test fails when it leaves the stack unbalanced.
    TSlotCall Call(const std::string& name, const std::vector<uint32_t>& slots) const {
        return CallSlots(ByName("QUENDA_" + name), slots);
    }

private:
    HMODULE FModule;
};

// Slot values read back the way a host does: a boolean result is its low byte only.
inline uint8_t BoolResult(const TSlotCall& call) {
    return static_cast<uint8_t>(call.Result & 0xFF);
}
inline int32_t IntResult(const TSlotCall& call) {
    return static_cast<int32_t>(call.Result);
}

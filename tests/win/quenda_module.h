#pragma once
// QUENDA.dll as a host that does not link it sees it: LoadLibrary, then each export found
// by name or by ordinal, and called through 32-bit stack slots (stack_slots.h).
#include "base/windows_api.h"

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/export_list.h"
#include "stack_slots.h"

// Every export in ordinal order, and how many 32-bit slots each takes (the channel
// included; a double or a 64-bit integer counts two, the item record of SetItem five). Slots
// is -1 for a name of the export list that the table below does not know yet.
struct TExportSlots {
    std::string Name;
    int Ordinal;
    int Slots;
};

struct TSlotCount {
    const char* Name;
    int Slots;
};
constexpr TSlotCount SlotCounts[] = {
    {"AboutBox", 0},
    {"ClearItems", 1},
    {"AddItem", 6},
    {"InsertItem", 7},
    {"DeleteItem", 2},
    {"ItemsCount", 1},
    {"GetItem", 3},
    {"SetItem", 7},
    {"SetParam", 7},
    {"SetComm", 8},
    {"StartComm", 1},
    {"StopComm", 1},
    {"IsStarted", 1},
    {"IsOnLine", 1},
    {"OpenComm", 1},
    {"CloseComm", 1},
    {"IsOpened", 1},
    {"SetActivePage", 2},
    {"GetActivePage", 1},
    {"ErrorCode", 1},
    {"ClearError", 1},
    {"ElapsedTime", 1},
    {"ErrorCount", 1},
    {"GetBooleanValue", 3},
    {"SetBooleanValue", 3},
    {"GetDecimalValue", 3},
    {"SetDecimalValue", 3},
    {"GetIntegerValue", 3},
    {"SetIntegerValue", 3},
    {"GetFloatValue", 3},
    {"SetFloatValue", 3},
    {"GetDoubleValue", 3},
    {"SetDoubleValue", 4},
    {"ReadHoldingRegisters", 6},
    {"WriteHoldingRegisters", 6},
    {"ReadInputRegisters", 6},
    {"ReadInputStatus", 6},
    {"ReadCoilStatus", 6},
    {"WriteCoilStatus", 6},
    // The extensions.
    {"SetCommDevice", 2},
    {"GetItemState", 2},
    {"SetTrace", 3},
    {"SetOption", 3},
    {"GetOption", 2},
    {"GetLastException", 1},
    {"ErrorText", 3},
    {"GetVersion", 0},
    {"GetInt32Value", 3},
    {"SetInt32Value", 3},
    {"GetUInt32Value", 3},
    {"SetUInt32Value", 3},
    {"GetInt64Value", 3},
    {"SetInt64Value", 4},
    {"GetUInt64Value", 3},
    {"SetUInt64Value", 4},
    {"GetStringValue", 5},
    {"SetStringValue", 4},
    {"ReadWriteRegisters", 9},
    {"MaskWriteRegister", 5},
    {"ReportSlaveId", 5},
    {"ReadDeviceIdentification", 7},
    {"Diagnostics", 5},
    {"GetSlaveState", 2},
};

inline int SlotsOf(const std::string& name) {
    for (const TSlotCount& s : SlotCounts)
        if (name == std::string("QUENDA_") + s.Name) return s.Slots;
    return -1;
}

inline std::vector<TExportSlots> DllExports() {
    std::vector<TExportSlots> exports;
    for (const std::string& name : ExportedFunctions())
        exports.push_back({name, static_cast<int>(exports.size()) + 1, SlotsOf(name)});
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

// QUENDA.dll as a host in any language uses it: loaded with LoadLibrary, every export found
// by name and by ordinal, and called through 32-bit stack slots with nothing of quenda.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "quenda.h" // the item record only: nothing of it is linked
#include "quenda_module.h"
#include "slave_port.h"

namespace {

constexpr uint32_t Refused[] = {255, 32767, 0xFFFF, 0x0001FFFF, 0xFFFFFFFF, 0x8000};

class TDllHost : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(FDll.Handle(), nullptr) << GetLastError(); }

    // Calls an export and checks that it removed exactly its slots.
    TSlotCall Call(const std::string& name, const std::vector<uint32_t>& slots) {
        const TSlotCall call = FDll.Call(name, slots);
        EXPECT_EQ(call.StackLeft, 0) << name << " left the stack unbalanced";
        return call;
    }

    TQuendaModule FDll;
};

// The exports that return a number, each with the number a refused channel gives; every
// other export returns a Boolean, 0 for a refused channel.
struct TNumberResult {
    const char* Name;
    int32_t Failure;
};
constexpr TNumberResult NumberResults[] = {{"ClearItems", 0},
                                           {"AddItem", -1},
                                           {"InsertItem", -1},
                                           {"DeleteItem", 0},
                                           {"ItemsCount", 0},
                                           {"GetActivePage", -1},
                                           {"ErrorCode", -1},
                                           {"ClearError", 0},
                                           {"ElapsedTime", -1},
                                           {"ErrorCount", -1},
                                           {"ReadHoldingRegisters", -1},
                                           {"WriteHoldingRegisters", -1},
                                           {"ReadInputRegisters", -1},
                                           {"ReadInputStatus", -1},
                                           {"ReadCoilStatus", -1},
                                           {"WriteCoilStatus", -1},
                                           {"GetItemState", -1},
                                           {"SetOption", 0},
                                           {"GetOption", -1},
                                           {"GetLastException", -1},
                                           {"ReadWriteRegisters", -1},
                                           {"MaskWriteRegister", -1},
                                           {"ReportSlaveId", -1},
                                           {"ReadDeviceIdentification", -1},
                                           {"Diagnostics", -1},
                                           {"GetSlaveState", -1}};

// The exports that take no channel: the about box (a dialog) and the two that describe
// the library.
bool TakesAChannel(const std::string& name) {
    for (const char* n : {"AboutBox", "ErrorText", "GetVersion"})
        if (name == std::string("QUENDA_") + n) return false;
    return true;
}

const TNumberResult* NumberResult(const std::string& name) {
    for (const TNumberResult& r : NumberResults)
        if (name == std::string("QUENDA_") + r.Name) return &r;
    return nullptr;
}

// The failure value of each export for a refused channel, as the host reads it.
int32_t FailureValue(const std::string& name) {
    const TNumberResult* r = NumberResult(name);
    return r != nullptr ? r->Failure : 0;
}

bool IsBooleanResult(const std::string& name) {
    return NumberResult(name) == nullptr;
}

// The trace callback as a host without quenda.h writes it: six stdcall slots (context,
// direction, bytes, length, the time's low and high words), removed by the callee.
struct TSlotTrace {
    uint32_t Context, Direction, Length;
    uint8_t FunctionCode;
    uint64_t TimeUs;
};
std::mutex SlotTraceLock;
std::vector<TSlotTrace> SlotTraces;

void __stdcall TraceSlots(uint32_t context, uint32_t direction, uint32_t bytes, uint32_t length,
                          uint32_t timeLow, uint32_t timeHigh) {
    const auto* frame = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(bytes));
    std::lock_guard<std::mutex> hold(SlotTraceLock);
    SlotTraces.push_back({context, direction, length, length > 7 ? frame[7] : uint8_t{0},
                          static_cast<uint64_t>(timeHigh) << 32 | timeLow});
}

} // namespace

TEST_F(TDllHost, EveryExportIsFoundByNameAndByItsOrdinal) {
    const std::vector<TExportSlots> exports = DllExports();
    for (const TExportSlots& e : exports) {
        SCOPED_TRACE(e.Name);
        const void* byName = FDll.ByName(e.Name);
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(byName, FDll.ByOrdinal(e.Ordinal));
        EXPECT_GE(e.Slots, 0) << "no slot count in quenda_module.h";
    }
    EXPECT_EQ(exports[39].Name, "QUENDA_SetCommDevice") << "the extensions start at 40";
    EXPECT_EQ(FDll.ByOrdinal(static_cast<int>(exports.size()) + 1), nullptr);
}

// The instrument itself: an export called with one slot too many leaves that slot behind.
TEST_F(TDllHost, AWrongSlotCountIsSeen) {
    EXPECT_EQ(FDll.Call("ItemsCount", {255, 0}).StackLeft, 4);
    EXPECT_EQ(FDll.Call("ItemsCount", {255}).StackLeft, 0);
}

TEST_F(TDllHost, NothingElseIsExported) {
    for (const char* name : {"QUENDA_AddItem@24", "_QUENDA_AddItem@24", "QUENDA_SetTrace@12",
                             "_QUENDA_SetOption@12", "DllMain", "ChannelAt", "OnChannel"})
        EXPECT_EQ(FDll.ByName(name), nullptr) << name;
}

// Every export that takes a channel called on refused channels: its failure value, and
// exactly its own slots removed from the stack.
TEST_F(TDllHost, EveryExportRefusesABadChannelAndRemovesItsSlots) {
    uint8_t buffer[64] = {};
    for (const TExportSlots& e : DllExports()) {
        if (!TakesAChannel(e.Name) || e.Slots < 1) continue;
        for (uint32_t channel : Refused) {
            SCOPED_TRACE(e.Name + " on " + std::to_string(channel));
            // Any slot may be a pointer: each is a valid (zeroed) buffer, never touched.
            std::vector<uint32_t> slots(static_cast<size_t>(e.Slots), PointerSlot(buffer));
            slots[0] = channel;
            const TSlotCall call = Call(e.Name.substr(std::string("QUENDA_").size()), slots);
            if (e.Name == "QUENDA_ClearError") continue; // no result
            if (IsBooleanResult(e.Name))
                EXPECT_EQ(BoolResult(call), 0);
            else
                EXPECT_EQ(IntResult(call), FailureValue(e.Name));
        }
    }
}

TEST_F(TDllHost, TheChannelIsTheLow16BitsOfItsSlot) {
    ASSERT_EQ(IntResult(Call("ClearItems", {0})), 1);
    // 65536: low 16 bits zero, channel 0.
    EXPECT_EQ(IntResult(Call("AddItem", {65536, 0, 1, 3, 1, 2})), 0);
    EXPECT_EQ(IntResult(Call("ItemsCount", {0})), 1);
    EXPECT_EQ(IntResult(Call("ItemsCount", {0x00050000})), 1);
    // Low 16 bits all ones: channel -1, refused whatever the high bits hold.
    EXPECT_EQ(IntResult(Call("AddItem", {0x0000FFFF, 0, 1, 3, 1, 2})), -1);
    EXPECT_EQ(IntResult(Call("AddItem", {0x1234FFFF, 0, 1, 3, 1, 2})), -1);
    EXPECT_EQ(IntResult(Call("ItemsCount", {0})), 1);
    // 65536 + 254: channel 254 accepted.
    EXPECT_EQ(IntResult(Call("ItemsCount", {65536 + 254})), 0);
    EXPECT_EQ(IntResult(Call("ErrorCode", {65536 + 254})), 0);
    EXPECT_EQ(IntResult(Call("ErrorCode", {65536 + 255})), -1);
    EXPECT_EQ(IntResult(Call("ClearItems", {0})), 1);
}

TEST_F(TDllHost, SixteenBitArgumentsAreReadFromTheLowHalfOfTheirSlots) {
    const uint32_t channel = 7;
    ASSERT_EQ(IntResult(Call("ClearItems", {channel})), 1);
    EXPECT_EQ(IntResult(Call("AddItem", {channel, 0xABCD0003, 0x12340011, 0xFFFF0003, 0x00010064,
                                         0x7F7F0002})),
              0);
    tagMBusItemDef def{};
    EXPECT_EQ(BoolResult(Call("GetItem", {channel, 0xFFFF0000, PointerSlot(&def)})), 1);
    EXPECT_EQ(def.Page, 3);
    EXPECT_EQ(def.Slave, 17);
    EXPECT_EQ(def.Area, 3);
    EXPECT_EQ(def.Address, 100);
    EXPECT_EQ(def.Access, 2);
    EXPECT_EQ(IntResult(Call("ClearItems", {channel})), 1);
}

TEST_F(TDllHost, SetItemTakesItsRecordByValueInFiveSlots) {
    const uint32_t channel = 8;
    ASSERT_EQ(IntResult(Call("ClearItems", {channel})), 1);
    ASSERT_EQ(IntResult(Call("AddItem", {channel, 0, 1, 3, 1, 2})), 0);
    // index, then page, slave, area, address, access of the record.
    EXPECT_EQ(BoolResult(Call("SetItem", {channel, 0, 4, 9, 4, 321, 1})), 1);
    tagMBusItemDef def{};
    EXPECT_EQ(BoolResult(Call("GetItem", {channel, 0, PointerSlot(&def)})), 1);
    EXPECT_EQ(def.Page, 4);
    EXPECT_EQ(def.Slave, 9);
    EXPECT_EQ(def.Area, 4);
    EXPECT_EQ(def.Address, 321);
    EXPECT_EQ(def.Access, 1);
    // A record field out of range refuses the whole record (area 9).
    EXPECT_EQ(BoolResult(Call("SetItem", {channel, 0, 4, 9, 9, 321, 1})), 0);
    EXPECT_EQ(IntResult(Call("ClearItems", {channel})), 1);
}

// SetDoubleValue's double in two slots and SetFloatValue's float in one reach the slave,
// and come back through the polled items and through a direct request on another channel.
TEST_F(TDllHost, DoubleInTwoSlotsAndFloatInOneReachTheSlave) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    const uint32_t channel = 9, reader = 10;
    for (uint32_t c : {channel, reader})
        ASSERT_EQ(BoolResult(Call("SetParam", {c, 2, PointerSlot("127.0.0.1"),
                                               static_cast<uint32_t>(port), 500, 1, 1})),
                  1);
    ASSERT_EQ(IntResult(Call("ClearItems", {channel})), 1);
    for (uint32_t a = 201; a <= 206; ++a) // a double at 201..204, a float at 205..206
        ASSERT_EQ(IntResult(Call("AddItem", {channel, 0, 1, 3, a, 2})),
                  static_cast<int32_t>(a - 201));
    const double d = -12345.678901234;
    const float f = 3.25e-3f;
    std::vector<uint32_t> setDouble = {channel, 0};
    PushDouble(setDouble, d);
    EXPECT_EQ(BoolResult(Call("SetDoubleValue", setDouble)), 1);
    EXPECT_EQ(BoolResult(Call("SetFloatValue", {channel, 4, FloatSlot(f)})), 1);
    ASSERT_EQ(BoolResult(Call("OpenComm", {channel})), 1);
    ASSERT_EQ(BoolResult(Call("OpenComm", {reader})), 1);
    ASSERT_EQ(BoolResult(Call("StartComm", {channel})), 1);
    double back = 0;
    float fback = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        Call("GetDoubleValue", {channel, 0, PointerSlot(&back)});
        Call("GetFloatValue", {channel, 4, PointerSlot(&fback)});
        if (back == d && fback == f) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(back, d);
    EXPECT_EQ(fback, f);
    EXPECT_EQ(BoolResult(Call("StopComm", {channel})), 1);
    // The words on the slave: the lowest address holds the least significant 16 bits.
    uint16_t words[6] = {};
    EXPECT_EQ(IntResult(Call("ReadHoldingRegisters",
                             {reader, 1, 201, 6, PointerSlot(words), sizeof words})),
              0);
    uint64_t bits = 0;
    __builtin_memcpy(&bits, &d, sizeof d);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(words[k], static_cast<uint16_t>(bits >> (16 * k))) << k;
    uint32_t fbits = FloatSlot(f);
    EXPECT_EQ(words[4], static_cast<uint16_t>(fbits));
    EXPECT_EQ(words[5], static_cast<uint16_t>(fbits >> 16));
    for (uint32_t c : {channel, reader})
        EXPECT_EQ(BoolResult(Call("CloseComm", {c})), 1);
    EXPECT_EQ(IntResult(Call("ClearItems", {channel})), 1);
}

// The option calls: the channel in the low half of its slot, the option and the value in
// whole 32-bit slots.
TEST_F(TDllHost, OptionsTakeWholeSlotsForTheOptionAndTheValue) {
    const uint32_t channel = 11, reconnect = QUENDA_OPTION_RECONNECT;
    EXPECT_EQ(IntResult(Call("SetOption", {0xABCD0000 | channel, reconnect, 600000})), 1);
    EXPECT_EQ(IntResult(Call("GetOption", {0xFFFF0000 | channel, reconnect})), 600000);
    EXPECT_EQ(IntResult(Call("SetOption", {channel, 0x00010000 | reconnect, 5})), 0);
    EXPECT_EQ(IntResult(Call("SetOption", {channel, reconnect, 0xFFFFFFFF})), 0) << "-1";
    EXPECT_EQ(IntResult(Call("GetOption", {channel, 0x00010000 | reconnect})), -1);
    EXPECT_EQ(IntResult(Call("GetOption", {channel, reconnect})), 600000);
    EXPECT_EQ(IntResult(Call("SetOption", {channel, reconnect, 0})), 1);
    // The other extensions of a channel through their slots.
    ASSERT_EQ(IntResult(Call("AddItem", {channel, 0, 1, 3, 1, 2})), 0);
    EXPECT_EQ(IntResult(Call("GetItemState", {0x12340000 | channel, 0xFFFF0000})), 2);
    EXPECT_EQ(IntResult(Call("GetItemState", {channel, 0x00000001})), -1);
    EXPECT_EQ(IntResult(Call("GetLastException", {0x56780000 | channel})), 0);
    EXPECT_EQ(BoolResult(Call("SetCommDevice", {channel, PointerSlot("COM97")})), 1);
    EXPECT_EQ(BoolResult(Call("OpenComm", {channel})), 0) << "COM97 does not exist";
    EXPECT_EQ(BoolResult(Call("SetCommDevice", {channel, 0})), 1);
    EXPECT_EQ(IntResult(Call("ClearItems", {channel})), 1);
}

// The library calls the host's stdcall callback with its six slots: every exchange of a
// direct request is traced, and the request itself leaves the stack as it found it.
TEST_F(TDllHost, TheTraceCallbackIsCalledWithItsStdcallSlots) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    const uint32_t channel = 12, context = 0xC0FFEE;
    ASSERT_EQ(BoolResult(Call("SetParam", {channel, 2, PointerSlot("127.0.0.1"),
                                           static_cast<uint32_t>(port), 500, 1, 1})),
              1);
    ASSERT_EQ(BoolResult(Call(
                  "SetTrace",
                  {channel, PointerSlot(reinterpret_cast<const void*>(&TraceSlots)), context})),
              1);
    ASSERT_EQ(BoolResult(Call("OpenComm", {channel})), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BoolResult(Call("IsOpened", {channel})) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    constexpr int Requests = 3;
    uint16_t words[1] = {};
    for (int k = 0; k < Requests; ++k)
        EXPECT_EQ(IntResult(Call("ReadHoldingRegisters",
                                 {channel, 1, 1, 1, PointerSlot(words), sizeof words})),
                  0);
    EXPECT_EQ(BoolResult(Call("SetTrace", {channel, 0, 0})), 1);
    EXPECT_EQ(BoolResult(Call("CloseComm", {channel})), 1);
    std::lock_guard<std::mutex> hold(SlotTraceLock);
    int sent = 0;
    uint32_t received = 0;
    for (size_t i = 0; i < SlotTraces.size(); ++i) {
        const TSlotTrace& t = SlotTraces[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t.Context, context);
        if (i > 0) {
            EXPECT_GE(t.TimeUs, SlotTraces[i - 1].TimeUs);
        }
        if (t.Direction == QUENDA_TRACE_SENT) {
            EXPECT_EQ(t.Length, 12u); // MBAP header, function, address, quantity
            EXPECT_EQ(t.FunctionCode, 3);
            ++sent;
        } else {
            EXPECT_EQ(t.Direction, static_cast<uint32_t>(QUENDA_TRACE_RECEIVED));
            received += t.Length;
        }
    }
    EXPECT_EQ(sent, Requests);
    EXPECT_EQ(received, Requests * 11u);
    ASSERT_FALSE(SlotTraces.empty());
    EXPECT_LT(SlotTraces.back().TimeUs - SlotTraces.front().TimeUs, 10000000u) << "microseconds";
}

// The direct requests of the extensions through their slots: 16-bit arguments from the low
// halves (the high halves hold junk), pointers and sizes in whole slots.
TEST_F(TDllHost, TheExtensionsRequestsTakeTheirSlots) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    const uint32_t channel = 13;
    ASSERT_EQ(BoolResult(Call("SetParam", {channel, 2, PointerSlot("127.0.0.1"),
                                           static_cast<uint32_t>(port), 500, 1, 1})),
              1);
    ASSERT_EQ(BoolResult(Call("OpenComm", {channel})), 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (BoolResult(Call("IsOpened", {channel})) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint16_t written[2] = {0xBEEF, 0x0102};
    uint16_t read[3] = {};
    // Read 3 from 401 after writing 2 at 402.
    EXPECT_EQ(
        IntResult(Call("ReadWriteRegisters", {0xFFFF0000 | channel, 0xABCD0001, 0x12340000 | 401,
                                              0x56780003, PointerSlot(read), 0x9ABC0006,
                                              0xDEF00000 | 402, 0x11110002, PointerSlot(written)})),
        0);
    EXPECT_EQ(read[1], 0xBEEF);
    EXPECT_EQ(read[2], 0x0102);
    // (0xBEEF AND 0x00F0) OR (0x000F AND NOT 0x00F0)
    EXPECT_EQ(IntResult(Call("MaskWriteRegister",
                             {channel, 0x22220001, 0x33330000 | 402, 0x444400F0, 0x5555000F})),
              0);
    EXPECT_EQ(IntResult(Call("ReadHoldingRegisters",
                             {channel, 1, 402, 1, PointerSlot(read), sizeof read[0]})),
              0);
    EXPECT_EQ(read[0], 0x00EF);
    uint8_t data[64] = {};
    int32_t length = -1;
    EXPECT_EQ(IntResult(Call("ReportSlaveId",
                             {channel, 0x66660001, PointerSlot(data), 64, PointerSlot(&length)})),
              0);
    EXPECT_GT(length, 0);
    EXPECT_EQ(BoolResult(Call("CloseComm", {channel})), 1);
    // A closed channel: base + 4, whatever the 32-bit read code and object id hold.
    EXPECT_EQ(
        IntResult(Call("ReadDeviceIdentification", {channel, 1, 0xFFFFFFFF, 0x100,
                                                    PointerSlot(data), 64, PointerSlot(&length)})),
        23004);
    EXPECT_EQ(IntResult(Call("Diagnostics", {channel, 1, 0x77770000, 0x8888A537, 0})), 24004);
}

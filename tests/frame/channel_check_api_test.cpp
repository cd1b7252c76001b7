// Every export refuses a channel number outside 0..254 with its own failure value and
// accepts 0 and 254.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quenda.h"

namespace channel_check_api_test {

namespace {

struct TExportCase {
    std::string Name;
    std::function<int64_t(int16_t)> Call;
    int64_t Failure;
};

std::vector<TExportCase> Exports() {
    static uint16_t words[4];
    static uint8_t bits[4];
    static tagMBusItemDef def;
    static uint8_t b;
    static uint16_t u;
    static int16_t i;
    static float f;
    static double d;
    static int32_t i32, length;
    static uint32_t u32;
    static int64_t i64;
    static uint64_t u64;
    static char text[8];
    return {
        {"ClearItems", [](int16_t c) { return QUENDA_ClearItems(c); }, 0},
        {"AddItem", [](int16_t c) { return QUENDA_AddItem(c, 0, 1, 3, 1, 2); }, -1},
        {"InsertItem", [](int16_t c) { return QUENDA_InsertItem(c, 0, 0, 1, 3, 1, 2); }, -1},
        {"DeleteItem", [](int16_t c) { return QUENDA_DeleteItem(c, 0); }, 0},
        {"ItemsCount", [](int16_t c) { return QUENDA_ItemsCount(c); }, 0},
        {"GetItem", [](int16_t c) { return QUENDA_GetItem(c, 0, &def); }, 0},
        {"SetItem",
         [](int16_t c) {
             return QUENDA_SetItem(c, 0, tagMBusItemDef{0, 1, 3, 1, 2});
         },
         0},
        {"SetParam", [](int16_t c) { return QUENDA_SetParam(c, 1, "", 502, 100, 10, 1); }, 0},
        {"SetComm", [](int16_t c) { return QUENDA_SetComm(c, 1, 2, 9600, 0, 8, 0, 0); }, 0},
        {"StartComm", [](int16_t c) { return QUENDA_StartComm(c); }, 0},
        {"StopComm", [](int16_t c) { return QUENDA_StopComm(c); }, 0},
        {"IsStarted", [](int16_t c) { return QUENDA_IsStarted(c); }, 0},
        {"IsOnLine", [](int16_t c) { return QUENDA_IsOnLine(c); }, 0},
        {"OpenComm", [](int16_t c) { return QUENDA_OpenComm(c); }, 0},
        {"CloseComm", [](int16_t c) { return QUENDA_CloseComm(c); }, 0},
        {"IsOpened", [](int16_t c) { return QUENDA_IsOpened(c); }, 0},
        {"SetActivePage", [](int16_t c) { return QUENDA_SetActivePage(c, 1); }, 0},
        {"GetActivePage", [](int16_t c) { return QUENDA_GetActivePage(c); }, -1},
        {"ErrorCode", [](int16_t c) { return QUENDA_ErrorCode(c); }, -1},
        {"ElapsedTime", [](int16_t c) { return QUENDA_ElapsedTime(c); }, -1},
        {"ErrorCount", [](int16_t c) { return QUENDA_ErrorCount(c); }, -1},
        {"GetBooleanValue", [](int16_t c) { return QUENDA_GetBooleanValue(c, 0, &b); }, 0},
        {"SetBooleanValue", [](int16_t c) { return QUENDA_SetBooleanValue(c, 0, 1); }, 0},
        {"GetDecimalValue", [](int16_t c) { return QUENDA_GetDecimalValue(c, 0, &u); }, 0},
        {"SetDecimalValue", [](int16_t c) { return QUENDA_SetDecimalValue(c, 0, 1); }, 0},
        {"GetIntegerValue", [](int16_t c) { return QUENDA_GetIntegerValue(c, 0, &i); }, 0},
        {"SetIntegerValue", [](int16_t c) { return QUENDA_SetIntegerValue(c, 0, 1); }, 0},
        {"GetFloatValue", [](int16_t c) { return QUENDA_GetFloatValue(c, 0, &f); }, 0},
        {"SetFloatValue", [](int16_t c) { return QUENDA_SetFloatValue(c, 0, 1.0f); }, 0},
        {"GetDoubleValue", [](int16_t c) { return QUENDA_GetDoubleValue(c, 0, &d); }, 0},
        {"SetDoubleValue", [](int16_t c) { return QUENDA_SetDoubleValue(c, 0, 1.0); }, 0},
        {"ReadHoldingRegisters",
         [](int16_t c) { return QUENDA_ReadHoldingRegisters(c, 1, 1, 1, words, 8); }, -1},
        {"WriteHoldingRegisters",
         [](int16_t c) { return QUENDA_WriteHoldingRegisters(c, 1, 1, 1, words, 8); }, -1},
        {"ReadInputRegisters",
         [](int16_t c) { return QUENDA_ReadInputRegisters(c, 1, 1, 1, words, 8); }, -1},
        {"ReadInputStatus", [](int16_t c) { return QUENDA_ReadInputStatus(c, 1, 1, 1, bits, 4); },
         -1},
        {"ReadCoilStatus", [](int16_t c) { return QUENDA_ReadCoilStatus(c, 1, 1, 1, bits, 4); },
         -1},
        {"WriteCoilStatus", [](int16_t c) { return QUENDA_WriteCoilStatus(c, 1, 1, 1, bits, 4); },
         -1},
        {"SetCommDevice", [](int16_t c) { return QUENDA_SetCommDevice(c, nullptr); }, 0},
        {"GetItemState", [](int16_t c) { return QUENDA_GetItemState(c, 0); }, -1},
        {"SetTrace", [](int16_t c) { return QUENDA_SetTrace(c, nullptr, nullptr); }, 0},
        {"SetOption", [](int16_t c) { return QUENDA_SetOption(c, QUENDA_OPTION_EXCEPTIONS, 1); },
         0},
        {"GetOption", [](int16_t c) { return QUENDA_GetOption(c, QUENDA_OPTION_EXCEPTIONS); }, -1},
        {"GetLastException", [](int16_t c) { return QUENDA_GetLastException(c); }, -1},
        {"GetInt32Value", [](int16_t c) { return QUENDA_GetInt32Value(c, 0, &i32); }, 0},
        {"SetInt32Value", [](int16_t c) { return QUENDA_SetInt32Value(c, 0, 1); }, 0},
        {"GetUInt32Value", [](int16_t c) { return QUENDA_GetUInt32Value(c, 0, &u32); }, 0},
        {"SetUInt32Value", [](int16_t c) { return QUENDA_SetUInt32Value(c, 0, 1); }, 0},
        {"GetInt64Value", [](int16_t c) { return QUENDA_GetInt64Value(c, 0, &i64); }, 0},
        {"SetInt64Value", [](int16_t c) { return QUENDA_SetInt64Value(c, 0, 1); }, 0},
        {"GetUInt64Value", [](int16_t c) { return QUENDA_GetUInt64Value(c, 0, &u64); }, 0},
        {"SetUInt64Value", [](int16_t c) { return QUENDA_SetUInt64Value(c, 0, 1); }, 0},
        {"GetStringValue",
         [](int16_t c) { return QUENDA_GetStringValue(c, 0, 2, text, sizeof text); }, 0},
        {"SetStringValue", [](int16_t c) { return QUENDA_SetStringValue(c, 0, 2, "ab"); }, 0},
        {"ReadWriteRegisters",
         [](int16_t c) { return QUENDA_ReadWriteRegisters(c, 1, 1, 1, words, 8, 2, 1, words); },
         -1},
        {"MaskWriteRegister", [](int16_t c) { return QUENDA_MaskWriteRegister(c, 1, 1, 0, 0); },
         -1},
        {"ReportSlaveId",
         [](int16_t c) { return QUENDA_ReportSlaveId(c, 1, bits, sizeof bits, &length); }, -1},
        {"ReadDeviceIdentification",
         [](int16_t c) {
             return QUENDA_ReadDeviceIdentification(c, 1, 1, 0, bits, sizeof bits, &length);
         },
         -1},
        {"Diagnostics", [](int16_t c) { return QUENDA_Diagnostics(c, 1, 0, 0, &u); }, -1},
        {"GetSlaveState", [](int16_t c) { return QUENDA_GetSlaveState(c, 1); }, -1},
    };
}

} // namespace

TEST(ChannelCheck, RefusedNumbersGiveEachExportsFailureValue) {
    for (const TExportCase& e : Exports()) {
        for (int16_t channel : {int16_t(255), int16_t(32767), int16_t(-1), int16_t(-32768)}) {
            EXPECT_EQ(e.Call(channel), e.Failure) << e.Name << " on channel " << channel;
        }
    }
    QUENDA_ClearError(255); // nothing to return, nothing to touch
}

TEST(ChannelCheck, FirstAndLastChannelAreAccepted) {
    for (int16_t channel : {int16_t(0), int16_t(254)}) {
        EXPECT_EQ(QUENDA_ErrorCode(channel), 0);
        EXPECT_EQ(QUENDA_ErrorCount(channel), 0);
        EXPECT_EQ(QUENDA_ElapsedTime(channel), 0);
        EXPECT_EQ(QUENDA_GetActivePage(channel), 0);
        EXPECT_EQ(QUENDA_CloseComm(channel), 1);
        EXPECT_EQ(QUENDA_SetParam(channel, 2, nullptr, 502, 100, 10, 1), 1);
    }
}

TEST(ChannelCheck, OnlyTheLow16BitsOfTheChannelSlotCount) {
    // A host that passes the channel in a full 32-bit slot.
    auto errorCode =
        reinterpret_cast<int32_t (*)(int32_t)>(reinterpret_cast<void (*)()>(&QUENDA_ErrorCode));
    EXPECT_EQ(errorCode(65536), 0);    // low half 0: channel 0
    EXPECT_EQ(errorCode(0x1FFFF), -1); // low half all ones: channel -1
    EXPECT_EQ(errorCode(65536 + 254), 0);
}

} // namespace channel_check_api_test

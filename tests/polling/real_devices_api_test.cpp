// The whole address range and the value orders through the exports, against pymodbus's
// slave (an implementation nobody here wrote) over Modbus TCP and in RTU on a pseudo-terminal:
// the values are laid out and decoded by pymodbus's own payload builder and decoder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fixtures/null_modem.h"
#include "fixtures/pymodbus_memory_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace real_devices_api_test {

namespace {
constexpr int16_t Channel = 21;
constexpr int16_t Unit = 17;
const int Wires[] = {0, 9999, 10000, 40000, 65534};

// A 1-based address as the 16-bit argument carries it: wire 40000 is (int16_t)40001.
int16_t Address(int wire) {
    return static_cast<int16_t>(wire + 1);
}

std::atomic<int> SentFrames{0};
void QUENDA_CALLBACK CountSent(void*, int32_t direction, const uint8_t*, int32_t, int64_t) {
    if (direction == QUENDA_TRACE_SENT) ++SentFrames;
}

class TRealDevice : public testing::TestWithParam<bool> { // true: Modbus TCP
protected:
    void SetUp() override {
        if (GetParam()) {
            FSlave = std::make_unique<TPymodbusMemorySlave>("tcp");
        } else {
            FNullModem = std::make_unique<TNullModem>();
            FSlave = std::make_unique<TPymodbusMemorySlave>(FNullModem->PathB());
        }
        ASSERT_TRUE(FSlave->WaitReady(20000)) << "pymodbus slave did not start";
        if (GetParam()) {
            ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", FSlave->Port(), 1000, 1, 2));
        } else {
            ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FNullModem->PathA().c_str()));
            ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
            ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 1000, 1, 2));
        }
        ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_WIDE_ADDRESSES, 1), 1);
    }

    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_SetTrace(Channel, nullptr, nullptr);
        QUENDA_ClearItems(Channel);
        for (int32_t option = QUENDA_OPTION_WIDE_ADDRESSES;
             option <= QUENDA_OPTION_INPUT_REGISTER_VALUES; ++option)
            QUENDA_SetOption(Channel, option, 0);
        QUENDA_SetCommDevice(Channel, nullptr);
        QUENDA_ClearError(Channel);
        FSlave.reset(); // before the cable it listens on
        FNullModem.reset();
    }

    void Open() {
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }));
    }

    bool WatchedAre(const std::map<int, int>& expected) { return FSlave->Watched() == expected; }

    bool AllValid() {
        for (int16_t i = 0; i < QUENDA_ItemsCount(Channel); ++i)
            if (QUENDA_GetItemState(Channel, i) != 1) return false;
        return true;
    }

    std::unique_ptr<TNullModem> FNullModem;
    std::unique_ptr<TPymodbusMemorySlave> FSlave;
};

TEST_P(TRealDevice, DirectRequestsReachTheWholeAddressRange) {
    Open();
    std::map<int, int> written;
    for (int wire : Wires) {
        SCOPED_TRACE(wire);
        uint16_t value = 0;
        ASSERT_EQ(QUENDA_ReadHoldingRegisters(Channel, Unit, Address(wire), 1, &value, 2), 0);
        EXPECT_EQ(value, TPymodbusMemorySlave::Pattern(wire));
        const uint16_t update = static_cast<uint16_t>(0xA000 + wire % 4096);
        EXPECT_EQ(QUENDA_WriteHoldingRegisters(Channel, Unit, Address(wire), 1, &update, 2), 0);
        written[wire] = update;
    }
    EXPECT_TRUE(WaitUntil([&] { return WatchedAre(written); })) << "the slave's memory";
    // The last two registers in one request, wire 65534 and 65535.
    uint16_t pair[2] = {};
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, Unit, Address(65534), 2, pair, sizeof pair), 0);
    EXPECT_EQ(pair[1], TPymodbusMemorySlave::Pattern(65535));
    // Ten registers from wire 65530 would run past 65535: refused before anything is sent.
    ASSERT_TRUE(QUENDA_SetTrace(Channel, CountSent, nullptr));
    SentFrames = 0;
    uint16_t ten[10] = {};
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, Unit, Address(65530), 10, ten, sizeof ten),
              4103);
    EXPECT_EQ(QUENDA_WriteHoldingRegisters(Channel, Unit, Address(65530), 10, ten, sizeof ten),
              5114);
    EXPECT_EQ(SentFrames.load(), 0);
}

TEST_P(TRealDevice, PollingReadsAndWritesTheWholeAddressRange) {
    for (int wire : Wires)
        ASSERT_GE(QUENDA_AddItem(Channel, 0, Unit, 3, Address(wire), 2), 0) << wire;
    tagMBusItemDef def{};
    ASSERT_TRUE(QUENDA_GetItem(Channel, 3, &def));
    EXPECT_EQ(def.Address, 40001);
    // A block from wire 65530 to 65539 cannot be defined: address 65536 does not exist.
    EXPECT_EQ(QUENDA_AddItem(Channel, 0, Unit, 3, Address(65535), 2), -1);
    Open();
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    ASSERT_TRUE(WaitUntil([&] { return AllValid(); }));
    for (int16_t i = 0; i < 5; ++i) {
        uint16_t value = 0;
        ASSERT_TRUE(QUENDA_GetDecimalValue(Channel, i, &value));
        EXPECT_EQ(value, TPymodbusMemorySlave::Pattern(Wires[i])) << Wires[i];
    }
    std::map<int, int> written;
    for (int16_t i = 0; i < 5; ++i) {
        written[Wires[i]] = 0x5000 + i;
        ASSERT_TRUE(QUENDA_SetDecimalValue(Channel, i, static_cast<uint16_t>(0x5000 + i)));
    }
    EXPECT_TRUE(WaitUntil([&] { return WatchedAre(written); })) << "the slave's memory";
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 0);
}

// The channel's options for pymodbus's name of an order.
void SetOrder(const std::string& order) {
    const bool msFirst = order == "ABCD" || order == "BADC";
    const bool swap = order == "BADC" || order == "DCBA";
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_WORD_ORDER, msFirst), 1);
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_BYTE_SWAP, swap), 1);
}

std::string Unquoted(const std::string& repr) {
    return repr.size() >= 2 ? repr.substr(1, repr.size() - 2) : repr;
}

// The getter of the value's type against the table's text, through the exports.
void ExpectValue(int16_t index, const TPymodbusMemorySlave::tagValue& v) {
    SCOPED_TRACE(v.Order + " " + v.Type + " " + v.Text);
    const char* text = v.Text.c_str();
    if (v.Type == "float") {
        float f = 0;
        ASSERT_TRUE(QUENDA_GetFloatValue(Channel, index, &f));
        EXPECT_EQ(f, std::strtof(text, nullptr));
    } else if (v.Type == "double") {
        double d = 0;
        ASSERT_TRUE(QUENDA_GetDoubleValue(Channel, index, &d));
        EXPECT_EQ(d, std::strtod(text, nullptr));
    } else if (v.Type == "int32") {
        int32_t i = 0;
        ASSERT_TRUE(QUENDA_GetInt32Value(Channel, index, &i));
        EXPECT_EQ(i, std::strtol(text, nullptr, 10));
    } else if (v.Type == "uint32") {
        uint32_t u = 0;
        ASSERT_TRUE(QUENDA_GetUInt32Value(Channel, index, &u));
        EXPECT_EQ(u, std::strtoul(text, nullptr, 10));
    } else if (v.Type == "int64") {
        int64_t i = 0;
        ASSERT_TRUE(QUENDA_GetInt64Value(Channel, index, &i));
        EXPECT_EQ(i, std::strtoll(text, nullptr, 10));
    } else if (v.Type == "uint64") {
        uint64_t u = 0;
        ASSERT_TRUE(QUENDA_GetUInt64Value(Channel, index, &u));
        EXPECT_EQ(u, std::strtoull(text, nullptr, 10));
    } else {
        char s[64] = {};
        ASSERT_TRUE(
            QUENDA_GetStringValue(Channel, index, static_cast<int16_t>(v.Registers), s, sizeof s));
        EXPECT_EQ(std::string(s), Unquoted(v.Text));
    }
}

bool SetValue(int16_t index, const TPymodbusMemorySlave::tagValue& v) {
    const char* text = v.Text.c_str();
    if (v.Type == "float") return QUENDA_SetFloatValue(Channel, index, std::strtof(text, nullptr));
    if (v.Type == "double")
        return QUENDA_SetDoubleValue(Channel, index, std::strtod(text, nullptr));
    if (v.Type == "int32")
        return QUENDA_SetInt32Value(Channel, index, std::strtol(text, nullptr, 10));
    if (v.Type == "uint32")
        return QUENDA_SetUInt32Value(Channel, index, std::strtoul(text, nullptr, 10));
    if (v.Type == "int64")
        return QUENDA_SetInt64Value(Channel, index, std::strtoll(text, nullptr, 10));
    if (v.Type == "uint64")
        return QUENDA_SetUInt64Value(Channel, index, std::strtoull(text, nullptr, 10));
    return QUENDA_SetStringValue(Channel, index, static_cast<int16_t>(v.Registers),
                                 Unquoted(v.Text).c_str());
}

// Each order: the getters read what pymodbus's builder laid out, and what the setters write
// pymodbus's decoder reads as the same value.
TEST_P(TRealDevice, ValuesInEachOrderAsPymodbusBuildsAndDecodesThem) {
    const auto table = FSlave->Table();
    ASSERT_EQ(table.size(), 28u);
    std::vector<int16_t> readAt, writeAt; // each value's first item
    for (const auto& v : table) {
        readAt.push_back(static_cast<int16_t>(QUENDA_ItemsCount(Channel)));
        for (int k = 0; k < v.Registers; ++k)
            ASSERT_GE(QUENDA_AddItem(Channel, 0, Unit, 3, Address(v.Wire + k), 2), 0);
        writeAt.push_back(static_cast<int16_t>(QUENDA_ItemsCount(Channel)));
        for (int k = 0; k < v.Registers; ++k) // refresh: read once, then written when set
            ASSERT_GE(QUENDA_AddItem(Channel, 0, Unit, 3, Address(v.Wire + 1000 + k), 1), 0);
    }
    Open();
    for (const std::string order : {"ABCD", "CDAB", "BADC", "DCBA"}) {
        SCOPED_TRACE(order);
        ASSERT_TRUE(QUENDA_StopComm(Channel) || !QUENDA_IsStarted(Channel));
        SetOrder(order);
        ASSERT_TRUE(QUENDA_StartComm(Channel));
        for (size_t n = 0; n < table.size(); ++n) {
            if (table[n].Order != order) continue;
            ASSERT_TRUE(WaitUntil([&] { return QUENDA_GetItemState(Channel, readAt[n]) == 1; }));
            ExpectValue(readAt[n], table[n]);
            ASSERT_TRUE(SetValue(writeAt[n], table[n]));
        }
        for (const auto& v : table) {
            if (v.Order != order) continue;
            EXPECT_TRUE(WaitUntil([&] { return FSlave->Decoded(order, v.Type) == v.Text; }))
                << v.Type << ": pymodbus decodes " << FSlave->Decoded(order, v.Type) << ", not "
                << v.Text;
        }
    }
    EXPECT_EQ(QUENDA_ErrorCode(Channel), 0);
}

// A meter's float in input registers: joined with the option, refused without.
TEST_P(TRealDevice, InputRegisterFloatsOnlyWithTheOption) {
    const auto input = FSlave->Table("input");
    ASSERT_EQ(input.size(), 1u);
    SetOrder("ABCD");
    for (int k = 0; k < 2; ++k)
        ASSERT_GE(QUENDA_AddItem(Channel, 0, Unit, 4, Address(input[0].Wire + k), 2), 0);
    Open();
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    ASSERT_TRUE(WaitUntil([&] { return AllValid(); }));
    float f = -1;
    EXPECT_FALSE(QUENDA_GetFloatValue(Channel, 0, &f));
    EXPECT_EQ(f, -1.0f);
    ASSERT_TRUE(QUENDA_StopComm(Channel));
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_INPUT_REGISTER_VALUES, 1), 1);
    ASSERT_TRUE(QUENDA_StartComm(Channel));
    ASSERT_TRUE(QUENDA_GetFloatValue(Channel, 0, &f));
    EXPECT_EQ(f, std::strtof(input[0].Text.c_str(), nullptr));
    EXPECT_FALSE(QUENDA_SetFloatValue(Channel, 0, 1.0f)) << "input registers are read-only";
}

// Many TCP devices answer only unit 255: with the option a Modbus TCP channel reaches it, a
// serial line keeps 0..247.
TEST_P(TRealDevice, UnitIdsAbove247OnlyOverModbusTcp) {
    Open();
    uint16_t value = 0;
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, 255, 1, 1, &value, 2), GetParam() ? 0 : 4101);
    if (GetParam()) {
        EXPECT_EQ(value, TPymodbusMemorySlave::Pattern(0));
    }
    QUENDA_CloseComm(Channel);
    ASSERT_EQ(QUENDA_SetOption(Channel, QUENDA_OPTION_WIDE_ADDRESSES, 0), 1);
    Open();
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, 255, 1, 1, &value, 2), 4101);
    EXPECT_EQ(QUENDA_ReadHoldingRegisters(Channel, Unit, Address(40000), 1, &value, 2), 4103);
}

INSTANTIATE_TEST_SUITE_P(Links, TRealDevice, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "PymodbusTcp" : "PymodbusRtu");
                         });
} // namespace

} // namespace real_devices_api_test

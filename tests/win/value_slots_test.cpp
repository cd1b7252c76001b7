// The typed values of extensions 48..57 through QUENDA.dll's stack slots, as a host without
// quenda.h calls them: a 64-bit value in two slots (low half first), a text by pointer, in
// the channel's word order, against the Linux-side libmodbus slave.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "quenda.h" // the option numbers only: nothing of it is linked
#include "quenda_module.h"
#include "slave_port.h"

namespace {
class TValueSlots : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(FDll.Handle(), nullptr) << GetLastError(); }

    uint32_t Call(const std::string& name, const std::vector<uint32_t>& slots) {
        const TSlotCall call = FDll.Call(name, slots);
        EXPECT_EQ(call.StackLeft, 0) << name << " left the stack unbalanced";
        return call.Result;
    }

    TQuendaModule FDll;
};

void Push64(std::vector<uint32_t>& slots, uint64_t value) {
    slots.push_back(static_cast<uint32_t>(value));
    slots.push_back(static_cast<uint32_t>(value >> 32));
}
} // namespace

TEST_F(TValueSlots, SixtyFourBitValuesAndTextReachTheSlaveInTheChannelsOrder) {
    const int port = SlavePort();
    ASSERT_NE(port, 0) << "no slave port (QUENDA_SLAVE_PORT_FILE)";
    const uint32_t channel = 14, reader = 15;
    for (uint32_t c : {channel, reader})
        ASSERT_EQ(Call("SetParam",
                       {c, 2, PointerSlot("127.0.0.1"), static_cast<uint32_t>(port), 500, 1, 1}) &
                      0xFF,
                  1u);
    ASSERT_EQ(Call("ClearItems", {channel}), 1u);
    ASSERT_EQ(Call("SetOption", {channel, QUENDA_OPTION_WORD_ORDER, 1}), 1u); // ABCD
    // Registers no other test of the shared slave uses: int64 at 7301..7304, uint32
    // 7305..7306, text 7307..7309.
    for (uint32_t a = 7301; a <= 7309; ++a)
        ASSERT_EQ(Call("AddItem", {channel, 0, 1, 3, a, 2}), a - 7301);
    const int64_t counter = -1234567890123456789;
    std::vector<uint32_t> setInt64 = {channel, 0};
    Push64(setInt64, static_cast<uint64_t>(counter));
    EXPECT_EQ(Call("SetInt64Value", setInt64) & 0xFF, 1u);
    EXPECT_EQ(Call("SetUInt32Value", {channel, 4, 3000000000u}) & 0xFF, 1u);
    EXPECT_EQ(Call("SetStringValue", {0xABCD0000 | channel, 6, 0x12340003, PointerSlot("QND-42")}) &
                  0xFF,
              1u);
    ASSERT_EQ(Call("OpenComm", {channel}) & 0xFF, 1u);
    ASSERT_EQ(Call("OpenComm", {reader}) & 0xFF, 1u);
    ASSERT_EQ(Call("StartComm", {channel}) & 0xFF, 1u);
    int64_t back = 0;
    uint64_t unsignedBack = 0;
    char text[7] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        Call("GetInt64Value", {channel, 0, PointerSlot(&back)});
        Call("GetUInt64Value", {channel, 0, PointerSlot(&unsignedBack)});
        Call("GetStringValue", {channel, 6, 3, PointerSlot(text), sizeof text});
        if (back == counter && std::string(text) == "QND-42") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(back, counter);
    EXPECT_EQ(unsignedBack, static_cast<uint64_t>(counter));
    EXPECT_STREQ(text, "QND-42");
    EXPECT_EQ(Call("GetStringValue", {channel, 6, 3, PointerSlot(text), 6}) & 0xFF, 0u)
        << "3 registers need 7 bytes";
    EXPECT_EQ(Call("StopComm", {channel}) & 0xFF, 1u);
    // The words on the slave, the most significant first.
    uint16_t words[9] = {};
    EXPECT_EQ(Call("ReadHoldingRegisters", {reader, 1, 7301, 9, PointerSlot(words), sizeof words}),
              0u);
    const uint64_t bits = static_cast<uint64_t>(counter);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(words[k], static_cast<uint16_t>(bits >> (48 - 16 * k))) << k;
    EXPECT_EQ(words[4], 3000000000u >> 16);
    EXPECT_EQ(words[5], 3000000000u & 0xFFFF);
    EXPECT_EQ(words[6], 'Q' << 8 | 'N');
    EXPECT_EQ(words[7], 'D' << 8 | '-');
    EXPECT_EQ(words[8], '4' << 8 | '2');
    for (uint32_t c : {channel, reader})
        EXPECT_EQ(Call("CloseComm", {c}) & 0xFF, 1u);
    EXPECT_EQ(Call("ClearItems", {channel}), 1u);
    EXPECT_EQ(Call("SetOption", {channel, QUENDA_OPTION_WORD_ORDER, 0}), 1u);
}

#pragma once
// A channel of the loaded library polling an independent libmodbus slave, driven through
// the exported functions only, as a host drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/libmodbus_slave.h"
#include "fixtures/links.h"
#include "fixtures/null_modem.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

class TPollChannel : public testing::TestWithParam<TLink> {
protected:
    static constexpr int16_t Channel = 3;
    static constexpr int SlaveId = 17;

    void SetUp() override {
        if (TcpLink(GetParam())) {
            FSlave = TLibmodbusSlave::Tcp();
        } else {
            FNullModem = std::make_unique<TNullModem>();
            FSlave = TLibmodbusSlave::Rtu(FNullModem->PathB(), SlaveId);
        }
        Configure(200, 2, 1);
    }

    void TearDown() override {
        QUENDA_StopComm(Channel);
        QUENDA_CloseComm(Channel);
        QUENDA_ClearItems(Channel);
        QUENDA_SetActivePage(Channel, 0);
        QUENDA_SetCommDevice(Channel, nullptr);
        QUENDA_ClearError(Channel);
        FSlave.reset(); // before the cable it listens on
        FNullModem.reset();
    }

    void Configure(int32_t timeoutMs, int32_t retryDelayMs, int32_t retries) {
        if (TcpLink(GetParam())) {
            ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", FSlave->Port(), timeoutMs,
                                        retryDelayMs, retries));
        } else {
            ASSERT_TRUE(QUENDA_SetCommDevice(Channel, FNullModem->PathA().c_str()));
            ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
            ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, timeoutMs, retryDelayMs, retries));
        }
    }

    void Add(int16_t area, int16_t address, int16_t access = 2, int16_t page = 0) {
        ASSERT_GE(QUENDA_AddItem(Channel, page, SlaveId, area, address, access), 0);
    }

    void AddRun(int16_t area, int16_t first, int16_t count) {
        for (int16_t a = first; a < first + count; ++a)
            Add(area, a);
    }

    void OpenAndStart() {
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(QUENDA_StartComm(Channel));
    }

    int32_t State(int16_t index) { return QUENDA_GetItemState(Channel, index); }

    bool AllStates(int32_t state) {
        for (int16_t i = 0; i < QUENDA_ItemsCount(Channel); ++i)
            if (State(i) != state) return false;
        return true;
    }

    uint16_t Register(int address) {
        uint16_t value = 0;
        FSlave->WithMapping([&](modbus_mapping_t* m) { value = m->tab_registers[address - 1]; });
        return value;
    }

    void SetRegister(int address, uint16_t value) {
        FSlave->WithMapping([&](modbus_mapping_t* m) { m->tab_registers[address - 1] = value; });
    }

    uint8_t Coil(int address) {
        uint8_t value = 0;
        FSlave->WithMapping([&](modbus_mapping_t* m) { value = m->tab_bits[address - 1]; });
        return value;
    }

    // Requests of the given function code, in order.
    std::vector<std::string> Requests(int function) {
        std::vector<std::string> found;
        for (const std::string& r : FSlave->Requests())
            if (r.size() > 1 && static_cast<uint8_t>(r[1]) == function) found.push_back(r);
        return found;
    }

    std::unique_ptr<TNullModem> FNullModem;
    std::unique_ptr<TLibmodbusSlave> FSlave;
};

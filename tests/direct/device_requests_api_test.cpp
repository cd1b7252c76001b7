// Functions 17, 22, 23, 43/14 and 8 through the exports against pymodbus's slave, over
// Modbus TCP and over RTU on a pseudo-terminal cable.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/null_modem.h"
#include "fixtures/pymodbus_slave.h"
#include "fixtures/wait_until.h"
#include "quenda.h"

namespace device_requests_api_test {

namespace {

constexpr int16_t Channel = 21;
constexpr int Slave = 17;

// The objects tests/fixtures/pymodbus_slave.py identifies itself with.
std::map<int, std::string> Identity() {
    std::map<int, std::string> objects = {
        {0, "Example Vendor"}, {1, "EX-1"},  {2, "2.7"},   {3, "http://vendor.example"},
        {4, "Example meter"},  {5, "M-100"}, {6, "bench"},
    };
    for (int k = 0; k < 4; ++k)
        objects[0x80 + k] = std::string(80, static_cast<char>('a' + k));
    return objects;
}

// QUENDA_ReadDeviceIdentification's data: the conformity level, then id, length, bytes.
struct tagIdentification {
    int Conformity = -1;
    std::vector<std::pair<int, std::string>> Objects;
    bool Whole = true; // the records fill the data exactly
};

tagIdentification Parse(const std::vector<uint8_t>& data, int32_t length) {
    tagIdentification id;
    if (length < 1) return id;
    id.Conformity = data[0];
    size_t at = 1;
    while (at + 2 <= static_cast<size_t>(length)) {
        const size_t n = data[at + 1];
        id.Objects.push_back(
            {data[at], std::string(reinterpret_cast<const char*>(&data[at + 2]), n)});
        at += 2 + n;
    }
    id.Whole = at == static_cast<size_t>(length);
    return id;
}

// One pymodbus slave per link for the whole suite: starting one takes a while.
class DeviceRequests : public testing::TestWithParam<const char*> {
protected:
    static void TearDownTestSuite() {
        Slaves().clear();
        Modem().reset();
    }
    void SetUp() override {
        const std::string link = GetParam();
        auto& slave = Slaves()[link];
        if (!slave) {
            if (link == "Rtu" && !Modem()) Modem() = std::make_unique<TNullModem>();
            slave = std::make_unique<TPymodbusSlave>(
                link == "Rtu" ? "rtu:" + Modem()->PathB() : "tcp", Slave);
        }
        ASSERT_TRUE(slave->WaitReady(15000)) << "pymodbus slave did not start";
        FSlave = slave.get();
        if (link == "Rtu") {
            ASSERT_TRUE(QUENDA_SetCommDevice(Channel, Modem()->PathA().c_str()));
            ASSERT_TRUE(QUENDA_SetComm(Channel, 1, 2, 115200, 0, 8, 0, 0));
            ASSERT_TRUE(QUENDA_SetParam(Channel, 1, "", 502, 500, 10, 2));
        } else {
            ASSERT_TRUE(QUENDA_SetParam(Channel, 2, "127.0.0.1", slave->Port(), 500, 10, 2));
        }
        ASSERT_TRUE(QUENDA_OpenComm(Channel));
        ASSERT_TRUE(WaitUntil([] { return QUENDA_IsOpened(Channel) != 0; }, 2000));
    }
    void TearDown() override { QUENDA_CloseComm(Channel); }

    static std::map<std::string, std::unique_ptr<TPymodbusSlave>>& Slaves() {
        static std::map<std::string, std::unique_ptr<TPymodbusSlave>> slaves;
        return slaves;
    }
    static std::unique_ptr<TNullModem>& Modem() {
        static std::unique_ptr<TNullModem> modem;
        return modem;
    }
    TPymodbusSlave* FSlave = nullptr;
};

} // namespace

TEST_P(DeviceRequests, ReadWriteAndMaskWriteChangeTheSlavesRegisters) {
    const uint16_t written[2] = {0xBEEF, 7};
    uint16_t read[3] = {};
    // Written first, then read: the read sees the new values beside register 49's own.
    ASSERT_EQ(QUENDA_ReadWriteRegisters(Channel, Slave, 49, 3, read, sizeof read, 50, 2, written),
              0);
    EXPECT_EQ(std::vector<uint16_t>(read, read + 3), (std::vector<uint16_t>{1049, 0xBEEF, 7}));
    // Register 60 holds 1060 (0x0424): (0x0424 AND 0x00F2) OR (0x0025 AND NOT 0x00F2).
    ASSERT_EQ(QUENDA_MaskWriteRegister(Channel, Slave, 60, 0x00F2, 0x0025), 0);
    uint16_t masked = 0;
    ASSERT_EQ(QUENDA_ReadHoldingRegisters(Channel, Slave, 60, 1, &masked, sizeof masked), 0);
    EXPECT_EQ(masked, 0x0025);
    const std::vector<int> held = FSlave->Registers();
    ASSERT_GE(held.size(), 60u);
    EXPECT_EQ(held[49], 0xBEEF);
    EXPECT_EQ(held[59], 0x0025);
    // A read buffer too small is found before anything is written.
    EXPECT_EQ(QUENDA_ReadWriteRegisters(Channel, Slave, 49, 3, read, 5, 50, 1, written), 20001);
    EXPECT_EQ(QUENDA_ReadWriteRegisters(Channel, Slave, 49, 3, read, 6, 50, 122, written), 20144);
}

TEST_P(DeviceRequests, ReportSlaveIdGivesTheDataAsSent) {
    // pymodbus: its basic objects joined by "-", then the run indicator 0xFF.
    const std::string expected = "Example Vendor-EX-1-2.7\xFF";
    std::vector<uint8_t> data(64, 0xEE);
    int32_t length = -1;
    ASSERT_EQ(QUENDA_ReportSlaveId(Channel, Slave, data.data(), 64, &length), 0);
    ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::string(data.begin(), data.begin() + length), expected);
    EXPECT_EQ(data[length], 0xEE);
    // Too small: the length needed, the buffer untouched.
    std::vector<uint8_t> small(4, 0xEE);
    length = -1;
    EXPECT_EQ(QUENDA_ReportSlaveId(Channel, Slave, small.data(), 4, &length), 22001);
    EXPECT_EQ(length, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(small, std::vector<uint8_t>(4, 0xEE));
}

TEST_P(DeviceRequests, DeviceIdentificationOfEachReadCode) {
    const std::map<int, std::string> identity = Identity();
    const struct {
        const char* Name;
        int32_t ReadCode, ObjectId;
        std::vector<int> Ids;
    } cases[] = {
        {"basic", 1, 0, {0, 1, 2}},
        {"basic from object 1", 1, 1, {1, 2}},
        {"regular", 2, 0, {0, 1, 2, 3, 4, 5, 6}},
        // More than one answer holds: the slave says "more follows" after object 0x81.
        {"extended", 3, 0, {0, 1, 2, 3, 4, 5, 6, 0x80, 0x81, 0x82, 0x83}},
        {"one object", 4, 0x81, {0x81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> data(1024, 0);
        int32_t length = -1;
        ASSERT_EQ(QUENDA_ReadDeviceIdentification(Channel, Slave, c.ReadCode, c.ObjectId,
                                                  data.data(), 1024, &length),
                  0);
        const tagIdentification id = Parse(data, length);
        EXPECT_EQ(id.Conformity, 0x83);
        EXPECT_TRUE(id.Whole);
        std::vector<std::pair<int, std::string>> expected;
        for (int object : c.Ids)
            expected.push_back({object, identity.at(object)});
        EXPECT_EQ(id.Objects, expected);
    }
}

TEST_P(DeviceRequests, DeviceIdentificationRefusals) {
    std::vector<uint8_t> data(16, 0xEE);
    int32_t length = -1;
    // Read code 5 and object 256 are never sent.
    EXPECT_EQ(QUENDA_ReadDeviceIdentification(Channel, Slave, 5, 0, data.data(), 16, &length),
              23145);
    EXPECT_EQ(QUENDA_ReadDeviceIdentification(Channel, Slave, 4, 256, data.data(), 16, &length),
              23145);
    EXPECT_EQ(length, -1);
    // 1 + 3 records of the basic objects do not fit in 16 bytes.
    EXPECT_EQ(QUENDA_ReadDeviceIdentification(Channel, Slave, 1, 0, data.data(), 16, &length),
              23001);
    EXPECT_EQ(length, 1 + 16 + 6 + 5);
    EXPECT_EQ(data, std::vector<uint8_t>(16, 0xEE));
}

TEST_P(DeviceRequests, DiagnosticsEchoAndRegister) {
    uint16_t answer = 0;
    ASSERT_EQ(QUENDA_Diagnostics(Channel, Slave, 0, 0xA537, &answer), 0);
    EXPECT_EQ(answer, 0xA537);
    answer = 0xFFFF;
    ASSERT_EQ(QUENDA_Diagnostics(Channel, Slave, 2, 0, &answer), 0);
    EXPECT_NE(answer, 0xFFFF) << "the diagnostic register's word";
    EXPECT_EQ(QUENDA_Diagnostics(Channel, Slave, 1, 0, &answer), 24110);
}

INSTANTIATE_TEST_SUITE_P(Pymodbus, DeviceRequests, testing::Values("Tcp", "Rtu"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace device_requests_api_test

#include <modbus.h>

#include <cerrno>

#include "bench_master.h"

namespace {

// The reference master: libmodbus, as a host would call it.
class TLibmodbusMaster : public TBenchMaster {
public:
    explicit TLibmodbusMaster(const tagBenchLine& line) {
        FContext = line.Rtu ? modbus_new_rtu(line.Device.c_str(), line.Baud, 'N', 8, 1)
                            : modbus_new_tcp("127.0.0.1", line.Port);
        if (FContext == nullptr) return;
        modbus_set_slave(FContext, line.Slave);
        modbus_set_response_timeout(FContext, static_cast<uint32_t>(line.TimeoutMs / 1000),
                                    static_cast<uint32_t>(line.TimeoutMs % 1000) * 1000);
    }
    ~TLibmodbusMaster() override {
        if (FContext == nullptr) return;
        Close();
        modbus_free(FContext);
    }

    bool Open() override {
        FOpen = FContext != nullptr && modbus_connect(FContext) == 0;
        return FOpen;
    }
    bool Read(int address, int quantity, uint16_t* values) override {
        return FOpen && modbus_read_registers(FContext, address, quantity, values) == quantity;
    }
    bool Write(int address, int quantity, const uint16_t* values) override {
        return FOpen && modbus_write_registers(FContext, address, quantity, values) == quantity;
    }
    bool ReadRefused(int address, int quantity) override {
        uint16_t values[125];
        return FOpen && modbus_read_registers(FContext, address, quantity, values) == -1 &&
               errno == EMBXILADD;
    }
    void Close() override {
        if (FOpen) modbus_close(FContext);
        FOpen = false;
    }

private:
    modbus_t* FContext = nullptr;
    bool FOpen = false;
};

} // namespace

std::unique_ptr<TBenchMaster> MakeLibmodbusMaster(const tagBenchLine& line) {
    return std::make_unique<TLibmodbusMaster>(line);
}

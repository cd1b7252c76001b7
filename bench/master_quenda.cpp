#include "bench_master.h"
#include "quenda.h"
#include "quenda_channel.h"

namespace {

constexpr int32_t ExceptionAnswered = 4140; // a direct read answered by an exception

// The library under test, through its exported direct requests.
class TQuendaMaster : public TBenchMaster {
public:
    TQuendaMaster(const tagBenchLine& line, int16_t channel) : FLine(line), FChannel(channel) {
        QuendaConfigure(FChannel, FLine, 0);
    }
    ~TQuendaMaster() override { Close(); }

    bool Open() override { return QuendaOpen(FChannel); }
    bool Read(int address, int quantity, uint16_t* values) override {
        return QUENDA_ReadHoldingRegisters(FChannel, static_cast<int16_t>(FLine.Slave),
                                           static_cast<int16_t>(address + 1),
                                           static_cast<int16_t>(quantity), values,
                                           static_cast<uint16_t>(2 * quantity)) == 0;
    }
    bool Write(int address, int quantity, const uint16_t* values) override {
        return QUENDA_WriteHoldingRegisters(FChannel, static_cast<int16_t>(FLine.Slave),
                                            static_cast<int16_t>(address + 1),
                                            static_cast<int16_t>(quantity), values,
                                            static_cast<uint16_t>(2 * quantity)) == 0;
    }
    // Needs QUENDA_OPTION_EXCEPTIONS on the channel; without it the read times out.
    bool ReadRefused(int address, int quantity) override {
        uint16_t values[125];
        return QUENDA_ReadHoldingRegisters(
                   FChannel, static_cast<int16_t>(FLine.Slave), static_cast<int16_t>(address + 1),
                   static_cast<int16_t>(quantity), values,
                   static_cast<uint16_t>(2 * quantity)) == ExceptionAnswered;
    }
    void Close() override { QUENDA_CloseComm(FChannel); }

private:
    tagBenchLine FLine;
    int16_t FChannel;
};

} // namespace

std::unique_ptr<TBenchMaster> MakeQuendaMaster(const tagBenchLine& line, int16_t channel) {
    return std::make_unique<TQuendaMaster>(line, channel);
}

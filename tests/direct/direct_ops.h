#pragma once
// The six direct requests as a host calls them, in one table, so that a case written once
// runs over all six. A buffer is handled as a list of element values: 16-bit words for the
// register requests, bytes for the bit requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quenda.h"

using TElements = std::vector<uint16_t>;

struct TDirectOp {
    const char* Name;
    int32_t Base;
    int Area; // 1 coils, 2 discrete inputs, 3 holding registers, 4 input registers
    bool Write;
    int Function; // for a quantity above 1
    // A negative sizeBytes passes the buffer's real size.
    int32_t (*Call)(int16_t channel, int16_t slave, int16_t address, int16_t quantity,
                    TElements& elements, int32_t sizeBytes);
    bool Registers() const { return Area >= 3; }
};

// Calls the export with a buffer of its element type made from elements, and copies the
// buffer back afterwards.
template <typename T, auto Export>
int32_t CallDirect(int16_t channel, int16_t slave, int16_t address, int16_t quantity,
                   TElements& elements, int32_t sizeBytes) {
    std::vector<T> buffer(elements.begin(), elements.end());
    auto size = static_cast<uint16_t>(sizeBytes < 0 ? buffer.size() * sizeof(T) : sizeBytes);
    int32_t result = Export(channel, slave, address, quantity, buffer.data(), size);
    elements.assign(buffer.begin(), buffer.end());
    return result;
}

inline const std::vector<TDirectOp>& DirectOps() {
    static const std::vector<TDirectOp> ops = {
        {"ReadHoldingRegisters", 4000, 3, false, 3,
         CallDirect<uint16_t, QUENDA_ReadHoldingRegisters>},
        {"WriteHoldingRegisters", 5000, 3, true, 16,
         CallDirect<uint16_t, QUENDA_WriteHoldingRegisters>},
        {"ReadInputRegisters", 6000, 4, false, 4, CallDirect<uint16_t, QUENDA_ReadInputRegisters>},
        {"ReadInputStatus", 7000, 2, false, 2, CallDirect<uint8_t, QUENDA_ReadInputStatus>},
        {"ReadCoilStatus", 8000, 1, false, 1, CallDirect<uint8_t, QUENDA_ReadCoilStatus>},
        {"WriteCoilStatus", 9000, 1, true, 15, CallDirect<uint8_t, QUENDA_WriteCoilStatus>},
    };
    return ops;
}

inline std::string OpName(const testing::TestParamInfo<TDirectOp>& info) {
    return info.param.Name;
}

inline void PrintTo(const TDirectOp& op, std::ostream* os) {
    *os << op.Name;
}

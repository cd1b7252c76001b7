#include "channel/modbus_master.h"
#include "direct/direct_request.h"
#include "protocol/codecs.h"
#include "protocol/function_codes.h"

namespace {

// The answer's bits into the buffer, one byte each, least significant bit first. A read of
// up to 8 fits one data byte, so a second one is code 2 (the first byte's values kept);
// a larger read ignores bytes that start at or beyond the quantity.
int32_t StoreBits(const ByteString& data, int32_t quantity, uint8_t* values, uint16_t valuesSize) {
    if (valuesSize < quantity) return deBufferSize;
    for (size_t j = 0; j < data.size(); ++j) {
        if (j > 0 && quantity <= 8) return deDataLength;
        for (uint8_t b = 0; b < 8; ++b) {
            int64_t i = static_cast<int64_t>(8 * j + b);
            if (i >= quantity) break;
            values[i] = TestBit(ByteAt(data, j), b) ? 1 : 0;
        }
    }
    return 0;
}

// Function 5 takes FF 00 for on and 00 00 for off; the quantity plays no part.
int32_t PackSingleCoil(int32_t, const uint8_t* values, uint16_t valuesSize, ByteString& data) {
    if (valuesSize == 0) return deBufferSize;
    data = values[0] != 0 ? ByteString("\xFF\x00", 2) : ByteString(2, '\0');
    return 0;
}

// Whole groups of 16 coils; the request itself sends only the bytes the quantity needs.
int32_t PackCoils(int32_t quantity, const uint8_t* values, uint16_t valuesSize, ByteString& data) {
    if (valuesSize < quantity) return deBufferSize;
    data.assign(2 * static_cast<size_t>((quantity + 15) / 16), '\0');
    for (int32_t i = 0; i < quantity; ++i)
        if (values[i] != 0) data[i / 8] = static_cast<char>(SetBit(ByteAt(data, i / 8), i % 8));
    return 0;
}

} // namespace

int32_t TModbusMaster::ReadInputStatus(int32_t slave, int32_t address, int32_t quantity,
                                       uint8_t* values, uint16_t valuesSize) {
    return RunDirectRead(*this, {7000, FnReadDiscreteInputs, slave, address, quantity}, values,
                         valuesSize, StoreBits);
}

int32_t TModbusMaster::ReadCoilStatus(int32_t slave, int32_t address, int32_t quantity,
                                      uint8_t* values, uint16_t valuesSize) {
    return RunDirectRead(*this, {8000, FnReadCoils, slave, address, quantity}, values, valuesSize,
                         StoreBits);
}

int32_t TModbusMaster::WriteCoilStatus(int32_t slave, int32_t address, int32_t quantity,
                                       const uint8_t* values, uint16_t valuesSize) {
    if (quantity <= 1)
        return RunDirectWrite(*this, {9000, FnWriteSingleCoil, slave, address, quantity}, values,
                              valuesSize, PackSingleCoil);
    return RunDirectWrite(*this, {9000, FnWriteMultipleCoils, slave, address, quantity}, values,
                          valuesSize, PackCoils);
}

#include "channel/modbus_master.h"
#include "direct/direct_request.h"
#include "protocol/codecs.h"
#include "protocol/function_codes.h"

namespace {

// The answer's registers into the buffer, high byte first on the wire. The size checks come
// first, so codes 1 and 2 leave the buffer untouched; code 3 keeps the first quantity words.
int32_t StoreRegisters(const ByteString& data, int32_t quantity, uint16_t* values,
                       uint16_t valuesSize) {
    if (quantity > valuesSize / 2) return deBufferSize;
    if (data.size() % 2 != 0) return deDataLength;
    for (size_t k = 0; 2 * k < data.size(); ++k) {
        if (static_cast<int64_t>(k) >= quantity) return deQuantity;
        values[k] = static_cast<uint16_t>(BytesToWord(data.substr(2 * k, 2)));
    }
    return 0;
}

int32_t PackRegisters(int32_t quantity, const uint16_t* values, uint16_t valuesSize,
                      ByteString& data) {
    if (quantity > valuesSize / 2) return deBufferSize;
    if (quantity < 0) return deQuantity;
    ByteString word;
    data.reserve(2 * static_cast<size_t>(quantity));
    for (int32_t k = 0; k < quantity; ++k)
        data += WordToBytes(values[k], word);
    return 0;
}

} // namespace

int32_t TModbusMaster::ReadHoldingRegisters(int32_t slave, int32_t address, int32_t quantity,
                                            uint16_t* values, uint16_t valuesSize) {
    return RunDirectRead(*this, {4000, FnReadHoldingRegisters, slave, address, quantity}, values,
                         valuesSize, StoreRegisters);
}

int32_t TModbusMaster::ReadInputRegisters(int32_t slave, int32_t address, int32_t quantity,
                                          uint16_t* values, uint16_t valuesSize) {
    return RunDirectRead(*this, {6000, FnReadInputRegisters, slave, address, quantity}, values,
                         valuesSize, StoreRegisters);
}

int32_t TModbusMaster::WriteHoldingRegisters(int32_t slave, int32_t address, int32_t quantity,
                                             const uint16_t* values, uint16_t valuesSize) {
    return RunDirectWrite(*this,
                          {5000, quantity <= 1 ? FnWriteSingleRegister : FnWriteMultipleRegisters,
                           slave, address, quantity},
                          values, valuesSize, PackRegisters);
}

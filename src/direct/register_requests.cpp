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

// The write part of code 23 as the request builder takes it: write address and quantity,
// then the values. Values are read only for a quantity a request can carry, so a wrong one
// reaches the builder's check without reading past the host's buffer.
int32_t PackReadWriteData(int32_t writeAddress, int32_t writeQuantity, const uint16_t* values,
                          ByteString& data) {
    constexpr int32_t MaxWrite = 121;
    data = WordToBytes(writeAddress) + WordToBytes(writeQuantity);
    if (writeQuantity < 1 || writeQuantity > MaxWrite) return 0;
    if (values == nullptr) return deBufferSize;
    ByteString word;
    for (int32_t k = 0; k < writeQuantity; ++k)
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

// The read buffer is checked before anything is sent: the request also writes.
int32_t TModbusMaster::ReadWriteRegisters(int32_t slave, int32_t readAddress, int32_t readQuantity,
                                          uint16_t* readValues, uint16_t readSize,
                                          int32_t writeAddress, int32_t writeQuantity,
                                          const uint16_t* writeValues) {
    readSize = UsableSize(readValues, readSize);
    const int32_t address = AddressArgument(writeAddress);
    return RunDirectRequest(
        *this, {20000, FnReadWriteMultipleRegisters, slave, readAddress, readQuantity},
        [&](ByteString& data) {
            if (readQuantity > readSize / 2) return static_cast<int32_t>(deBufferSize);
            return PackReadWriteData(address, writeQuantity, writeValues, data);
        },
        [&](const ByteString& data) {
            return StoreRegisters(data, readQuantity, readValues, readSize);
        });
}

int32_t TModbusMaster::MaskWriteRegister(int32_t slave, int32_t address, uint16_t andMask,
                                         uint16_t orMask) {
    return RunDirectRequest(
        *this, {21000, FnMaskWriteRegister, slave, address, 0},
        [&](ByteString& data) {
            data = WordToBytes(andMask) + WordToBytes(orMask);
            return 0;
        },
        nullptr);
}

#include "protocol/request_builder.h"

#include "protocol/codecs.h"
#include "protocol/function_codes.h"
#include "protocol/request_errors.h"

namespace {
constexpr int LastAddress = 10000;
constexpr int LastWideAddress = 65535;
constexpr int MaxByteCount = 255;
// The most one write request may carry: with more, its frame outgrows the 256 bytes a
// slave must accept (and Modbus limits the quantities to these).
constexpr int MaxWriteRegisters = 123;
constexpr int MaxWriteCoils = 1968;
// Read/write multiple registers: its answer and its request within the same 256 bytes.
constexpr int MaxReadWriteRead = 125;
constexpr int MaxReadWriteWrite = 121;
constexpr int LastDeviceIdReadCode = 4;
constexpr int LastObjectId = 255;

// The fields after the function code; each returns 0 or its TRequestError. wide: the
// whole address range, where address - 1 + quantity may not pass 65536.
using TFieldBuilder = int (*)(bool wide, int address, int quantity, const ByteString& data,
                              ByteString& pdu);

bool AddressOk(bool wide, int address, int quantity = 1) {
    if (!wide) return address >= 1 && address <= LastAddress;
    return address >= 1 && address <= LastWideAddress && address - 1 + quantity <= 65536;
}

int ReadFields(bool wide, int address, int quantity, const ByteString&, ByteString& pdu) {
    if (!AddressOk(wide, address, quantity)) return reReadAddress;
    if (quantity < 1) return reReadQuantity;
    pdu += WordToBytes(address - 1) + WordToBytes(quantity);
    return 0;
}

// Address, then exactly Length data bytes, sent after address - 1.
template <int AddressError, int LengthError, size_t Length>
int AddressAndData(bool wide, int address, int, const ByteString& data, ByteString& pdu) {
    if (!AddressOk(wide, address)) return AddressError;
    if (data.size() != Length) return LengthError;
    pdu += WordToBytes(address - 1) + data;
    return 0;
}

int CoilFields(bool wide, int address, int quantity, const ByteString& data, ByteString& pdu) {
    if (int error =
            AddressAndData<reCoilAddress, reCoilDataLength, 2>(wide, address, quantity, data, pdu))
        return error;
    if (data != ByteString("\xFF\x00", 2) && data != ByteString(2, '\0')) return reCoilValue;
    return 0;
}

// The sub-function travels as given, not minus one.
int DiagFields(bool, int subfunction, int, const ByteString& data, ByteString& pdu) {
    if (subfunction != 0 && subfunction != 2) return reDiagSubfunction;
    if (data.size() != 2) return reDiagDataLength;
    pdu += WordToBytes(subfunction) + data;
    return 0;
}

// The byte count on the wire is ceil(quantity / 8), as slaves require. Callers pack whole
// 16-bit groups, so data of that length rounded up to even is taken too; the padding
// byte is not sent.
int CoilsFields(bool wide, int address, int quantity, const ByteString& data, ByteString& pdu) {
    if (!AddressOk(wide, address, quantity)) return reCoilsAddress;
    if (quantity < 0 || quantity > MaxWriteCoils) return reCoilsDataLength;
    const size_t count = (static_cast<size_t>(quantity) + 7) / 8;
    const size_t padded = count + count % 2;
    if (count > MaxByteCount || data.size() < count || data.size() > padded)
        return reCoilsDataLength;
    pdu += WordToBytes(address - 1) + WordToBytes(quantity);
    pdu.push_back(static_cast<char>(count));
    pdu += data.substr(0, count);
    return 0;
}

int RegistersFields(bool wide, int address, int quantity, const ByteString& data, ByteString& pdu) {
    if (!AddressOk(wide, address, quantity)) return reRegistersAddress;
    if (quantity > MaxWriteRegisters) return reRegistersDataLength;
    const uint8_t count = static_cast<uint8_t>(2u * static_cast<uint32_t>(quantity));
    if (data.size() != count) return reRegistersDataLength;
    pdu += WordToBytes(address - 1) + WordToBytes(quantity);
    pdu.push_back(static_cast<char>(count));
    pdu += data;
    return 0;
}

// Code 23: the read part from address and quantity; data holds the write part as the
// channel passes it: write address (1-based) and write quantity, 2 bytes each, then the
// values. Sent as read address - 1, read quantity, write address - 1, write quantity, byte
// count, values.
int ReadWriteFields(bool wide, int address, int quantity, const ByteString& data, ByteString& pdu) {
    if (!AddressOk(wide, address, quantity)) return reReadWriteReadAddress;
    if (quantity < 1 || quantity > MaxReadWriteRead) return reReadWriteReadQuantity;
    if (data.size() < 4) return reReadWriteWriteData;
    const int writeAddress = BytesToWord(data.substr(0, 2));
    const int writeQuantity = BytesToWord(data.substr(2, 2));
    if (!AddressOk(wide, writeAddress, writeQuantity)) return reReadWriteWriteAddress;
    if (writeQuantity < 1 || writeQuantity > MaxReadWriteWrite ||
        data.size() != 4 + 2 * static_cast<size_t>(writeQuantity))
        return reReadWriteWriteData;
    pdu += WordToBytes(address - 1) + WordToBytes(quantity) + WordToBytes(writeAddress - 1) +
           WordToBytes(writeQuantity);
    pdu.push_back(static_cast<char>(2 * writeQuantity));
    pdu += data.substr(4);
    return 0;
}

// Code 43 with MEI type 14: the read code in address, the object id in quantity.
int DeviceIdFields(bool, int readCode, int objectId, const ByteString&, ByteString& pdu) {
    if (readCode < 1 || readCode > LastDeviceIdReadCode || objectId < 0 || objectId > LastObjectId)
        return reDeviceIdRequest;
    pdu.push_back(static_cast<char>(MeiDeviceIdentification));
    pdu.push_back(static_cast<char>(readCode));
    pdu.push_back(static_cast<char>(objectId));
    return 0;
}

// Codes without fields (7, 17 and the unsupported ones) get none.
TFieldBuilder FieldBuilder(int function) {
    switch (static_cast<TFunctionCode>(function)) {
    case FnReadCoils:
    case FnReadDiscreteInputs:
    case FnReadHoldingRegisters:
    case FnReadInputRegisters:
        return ReadFields;
    case FnWriteSingleCoil:
        return CoilFields;
    case FnWriteSingleRegister:
        return AddressAndData<reRegisterAddress, reRegisterDataLength, 2>;
    case FnDiagnostics:
        return DiagFields;
    case FnWriteMultipleCoils:
        return CoilsFields;
    case FnWriteMultipleRegisters:
        return RegistersFields;
    case FnMaskWriteRegister:
        return AddressAndData<reMaskAddress, reMaskDataLength, 4>;
    case FnReadWriteMultipleRegisters:
        return ReadWriteFields;
    case FnEncapsulatedInterface:
        return DeviceIdFields;
    case FnReadExceptionStatus:
    case FnReportSlaveId:
        break;
    }
    return nullptr;
}
} // namespace

int BuildRequest(int slave, int function, int address, int quantity, const ByteString& data,
                 ByteString& adu, const tagRequestRange& range) {
    if (slave < 0 || slave > range.LastSlave) return reSlaveRange;
    if ((function < FirstFunctionCode || function > LastFunctionCode) &&
        function != FnEncapsulatedInterface)
        return reFunctionRange;
    ByteString frame;
    frame.push_back(static_cast<char>(slave));
    frame.push_back(static_cast<char>(function));
    if (TFieldBuilder fields = FieldBuilder(function)) {
        if (int error = fields(range.WideAddresses, address, quantity, data, frame)) return error;
    }
    adu = frame;
    return 0;
}

#include "sim_pdu.h"

#include <vector>

#include "protocol/codecs.h"
#include "sim_identity.h"

namespace {

constexpr int AreaSize = TSimMemory::AreaSize;

int WordAt(const ByteString& pdu, size_t at) {
    return at + 1 < pdu.size() ? ByteAt(pdu, at) * 256 + ByteAt(pdu, at + 1) : -1;
}

ByteString Exception(uint8_t function, TSimException code) {
    return ByteString{static_cast<char>(function | 0x80), static_cast<char>(code)};
}

// A run of first..first+quantity-1 (0-based) inside the area, quantity within limit.
int CheckRun(int first, int quantity, int limit) {
    if (quantity < 1 || quantity > limit) return seIllegalValue;
    if (first < 0 || first + quantity > AreaSize) return seIllegalAddress;
    return 0;
}

ByteString ReadBits(uint8_t function, const std::vector<uint8_t>& bits, int first, int quantity) {
    ByteString out{static_cast<char>(function), static_cast<char>((quantity + 7) / 8)};
    out.append(static_cast<size_t>((quantity + 7) / 8), '\0');
    for (int i = 0; i < quantity; ++i)
        if (bits[first + i])
            out[2 + i / 8] = static_cast<char>(ByteAt(out, 2 + i / 8) | 1 << i % 8);
    return out;
}

ByteString ReadWords(uint8_t function, const std::vector<uint16_t>& words, int first,
                     int quantity) {
    ByteString out{static_cast<char>(function), static_cast<char>(2 * quantity)};
    for (int i = 0; i < quantity; ++i)
        out += WordToBytes(words[first + i]);
    return out;
}

ByteString Read(TSimMemory& m, uint8_t function, const ByteString& pdu) {
    int first = WordAt(pdu, 1), quantity = WordAt(pdu, 3);
    bool bits = function <= 2;
    if (int e = CheckRun(first, quantity, bits ? 2000 : 125))
        return Exception(function, static_cast<TSimException>(e));
    switch (function) {
    case 1:
        return ReadBits(function, m.Coils, first, quantity);
    case 2:
        return ReadBits(function, m.Inputs, first, quantity);
    case 3:
        return ReadWords(function, m.Holding, first, quantity);
    default:
        return ReadWords(function, m.InputRegisters, first, quantity);
    }
}

ByteString WriteSingle(TSimMemory& m, uint8_t function, const ByteString& pdu) {
    int at = WordAt(pdu, 1), value = WordAt(pdu, 3);
    if (at < 0 || at >= AreaSize) return Exception(function, seIllegalAddress);
    if (function == 5) {
        if (value != 0xFF00 && value != 0) return Exception(function, seIllegalValue);
        m.Coils[at] = value != 0;
    } else {
        m.Holding[at] = static_cast<uint16_t>(value);
    }
    return pdu.substr(0, 5);
}

ByteString WriteCoils(TSimMemory& m, const ByteString& pdu) {
    int first = WordAt(pdu, 1), quantity = WordAt(pdu, 3);
    if (int e = CheckRun(first, quantity, 1968))
        return Exception(15, static_cast<TSimException>(e));
    // A master may pad the coil bytes to an even count; fewer than the coils need is wrong.
    size_t count = pdu.size() > 5 ? ByteAt(pdu, 5) : 0;
    if (count < static_cast<size_t>((quantity + 7) / 8) || pdu.size() < 6 + count)
        return Exception(15, seIllegalValue);
    for (int i = 0; i < quantity; ++i)
        m.Coils[first + i] = (ByteAt(pdu, 6 + i / 8) >> i % 8) & 1;
    return pdu.substr(0, 5);
}

ByteString WriteRegisters(TSimMemory& m, const ByteString& pdu) {
    int first = WordAt(pdu, 1), quantity = WordAt(pdu, 3);
    if (int e = CheckRun(first, quantity, 123)) return Exception(16, static_cast<TSimException>(e));
    if (pdu.size() < 6 || ByteAt(pdu, 5) != 2 * quantity || pdu.size() < 6u + 2 * quantity)
        return Exception(16, seIllegalValue);
    for (int i = 0; i < quantity; ++i)
        m.Holding[first + i] = static_cast<uint16_t>(WordAt(pdu, 6 + 2 * i));
    return pdu.substr(0, 5);
}

ByteString Diagnostics(const ByteString& pdu) {
    int sub = WordAt(pdu, 1);
    if (pdu.size() < 5) return Exception(8, seIllegalValue);
    if (sub == 0) return pdu.substr(0, 5);                       // return query data
    if (sub == 2) return pdu.substr(0, 3) + ByteString(2, '\0'); // diagnostic register
    return Exception(8, seIllegalFunction);
}

ByteString ReportSlaveId(uint8_t slave) {
    const ByteString text = "quenda-sim";
    ByteString out{17, static_cast<char>(2 + text.size()), static_cast<char>(slave),
                   static_cast<char>(0xFF)};
    return out + text;
}

ByteString MaskWrite(TSimMemory& m, const ByteString& pdu) {
    int at = WordAt(pdu, 1), andMask = WordAt(pdu, 3), orMask = WordAt(pdu, 5);
    if (orMask < 0) return Exception(22, seIllegalValue);
    if (at < 0 || at >= AreaSize) return Exception(22, seIllegalAddress);
    m.Holding[at] = static_cast<uint16_t>((m.Holding[at] & andMask) | (orMask & ~andMask));
    return pdu.substr(0, 7);
}

// Function 23: the write is carried out before the read, so the read sees it.
ByteString ReadWrite(TSimMemory& m, const ByteString& pdu) {
    int readFirst = WordAt(pdu, 1), readQuantity = WordAt(pdu, 3);
    int writeFirst = WordAt(pdu, 5), writeQuantity = WordAt(pdu, 7);
    if (int e = CheckRun(readFirst, readQuantity, 125))
        return Exception(23, static_cast<TSimException>(e));
    if (int e = CheckRun(writeFirst, writeQuantity, 121))
        return Exception(23, static_cast<TSimException>(e));
    if (pdu.size() < 10 || ByteAt(pdu, 9) != 2 * writeQuantity ||
        pdu.size() < 10u + 2 * writeQuantity)
        return Exception(23, seIllegalValue);
    for (int i = 0; i < writeQuantity; ++i)
        m.Holding[writeFirst + i] = static_cast<uint16_t>(WordAt(pdu, 10 + 2 * i));
    return ReadWords(23, m.Holding, readFirst, readQuantity);
}

} // namespace

ByteString AnswerPdu(TSimMemory& memory, uint8_t slave, const ByteString& request) {
    static const tagSimIdentity identity;
    return AnswerPdu(memory, slave, request, identity);
}

ByteString AnswerPdu(TSimMemory& memory, uint8_t slave, const ByteString& request,
                     const tagSimIdentity& identity) {
    if (request.empty()) return ByteString();
    uint8_t function = ByteAt(request, 0);
    bool known = function == 8 || function == 15 || function == 16 || function == 17 ||
                 function == 22 || function == 23 || function == 43 ||
                 (function >= 1 && function <= 6);
    if (!known) return Exception(function, seIllegalFunction);
    if (function == 43) return DeviceIdentificationPdu(identity, request);
    if (function != 17 && request.size() < 5) return Exception(function, seIllegalValue);
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
        return Read(memory, function, request);
    case 5:
    case 6:
        return WriteSingle(memory, function, request);
    case 8:
        return Diagnostics(request);
    case 15:
        return WriteCoils(memory, request);
    case 16:
        return WriteRegisters(memory, request);
    case 17:
        return ReportSlaveId(slave);
    case 23:
        return ReadWrite(memory, request);
    default:
        return MaskWrite(memory, request);
    }
}

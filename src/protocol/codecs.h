#pragma once
#include <cstdint>

#include "base/byte_string.h"

// The two Modbus checksums. Crc16's high half is the byte that goes on the wire first,
// so an RTU frame ends with WordToBytes(Crc16(frame)).
uint16_t Crc16(const ByteString& data);
uint8_t Lrc(const ByteString& data);

// Exactly two bytes, high first, give 0..65535; any other length gives -1.
int32_t BytesToWord(const ByteString& data);
// The low 16 bits of value, high byte first; replaces out.
ByteString& WordToBytes(int32_t value, ByteString& out);
ByteString WordToBytes(int32_t value);

// Pairs of hexadecimal characters to bytes; odd-length text gives an empty result.
// A pair is converted the way strtol converts "0x" + pair, keeping the low 8 bits.
ByteString& HexToBytes(const ByteString& text, ByteString& out);
// Each byte as two upper-case hexadecimal digits; replaces out.
ByteString& BytesToHex(const ByteString& data, ByteString& out);

uint32_t TestBit(uint32_t value, uint8_t bit);
uint32_t SetBit(uint32_t value, uint8_t bit);

inline uint8_t ByteAt(const ByteString& s, size_t index) {
    return static_cast<uint8_t>(s[index]);
}

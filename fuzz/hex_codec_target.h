#pragma once
// The hexadecimal codec that ASCII answers pass through.
#include "fuzz_input.h"
#include "protocol/codecs.h"

inline int FuzzHexCodec(const uint8_t* data, size_t size) {
    const ByteString text(reinterpret_cast<const char*>(data), size);
    ByteString bytes;
    HexToBytes(text, bytes);
    Require(bytes.size() == (size % 2 == 0 ? size / 2 : 0));
    ByteString hex, back;
    BytesToHex(text, hex);
    Require(hex.size() == 2 * size);
    Require(HexToBytes(hex, back) == text);
    for (char c : hex)
        Require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    return 0;
}

#include "protocol/codecs.h"

#include <array>

namespace {

// The two 256-entry tables of the Modbus serial line recipe, generated from the reflected
// polynomial 0xA001: entry i is the CRC of the single byte i started from zero, split into
// the byte that is XORed into the running high byte (High) and the one that becomes the
// running low byte (Low).
struct TCrcTables {
    std::array<uint8_t, 256> High{};
    std::array<uint8_t, 256> Low{};
};

constexpr TCrcTables MakeCrcTables() {
    TCrcTables tables;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        tables.High[i] = static_cast<uint8_t>(crc & 0xFF);
        tables.Low[i] = static_cast<uint8_t>(crc >> 8);
    }
    return tables;
}

constexpr TCrcTables CrcTables = MakeCrcTables();

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// strtol("0x" + pair, 16): a leading non-digit gives 0, a non-digit second character
// ends the number after the first.
uint8_t PairValue(char first, char second) {
    int high = HexDigit(first);
    if (high < 0) return 0;
    int low = HexDigit(second);
    return static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
}

} // namespace

uint16_t Crc16(const ByteString& data) {
    uint8_t high = 0xFF;
    uint8_t low = 0xFF;
    for (char c : data) {
        uint8_t index = high ^ static_cast<uint8_t>(c);
        high = low ^ CrcTables.High[index];
        low = CrcTables.Low[index];
    }
    return static_cast<uint16_t>((high << 8) | low);
}

uint8_t Lrc(const ByteString& data) {
    uint8_t sum = 0;
    for (char c : data)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return static_cast<uint8_t>(-sum);
}

int32_t BytesToWord(const ByteString& data) {
    if (data.size() != 2) return -1;
    return ByteAt(data, 0) * 256 + ByteAt(data, 1);
}

ByteString& WordToBytes(int32_t value, ByteString& out) {
    out.assign(1, static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
    return out;
}

ByteString WordToBytes(int32_t value) {
    ByteString out;
    return WordToBytes(value, out);
}

ByteString& HexToBytes(const ByteString& text, ByteString& out) {
    out.clear();
    if (text.size() % 2 != 0) return out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
        out.push_back(static_cast<char>(PairValue(text[i], text[i + 1])));
    return out;
}

ByteString& BytesToHex(const ByteString& data, ByteString& out) {
    static const char Digits[] = "0123456789ABCDEF";
    out.clear();
    out.reserve(data.size() * 2);
    for (char c : data) {
        uint8_t b = static_cast<uint8_t>(c);
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 0x0F]);
    }
    return out;
}

uint32_t TestBit(uint32_t value, uint8_t bit) {
    return (value >> (bit % 32)) & 1u;
}

uint32_t SetBit(uint32_t value, uint8_t bit) {
    return value | (1u << (bit % 32));
}

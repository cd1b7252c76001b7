#include "sim_identity.h"

#include <cstdlib>

#include "protocol/codecs.h"
#include "sim_pdu.h"

namespace {

constexpr uint8_t Function = 43;
constexpr uint8_t MeiType = 14;
constexpr int FirstExtended = 0x80;
// A PDU's 253 bytes less function, MEI type, read code, conformity, more follows, next
// object id and number of objects.
constexpr size_t ObjectSpace = 253 - 7;

ByteString Exception(TSimException code) {
    return ByteString{static_cast<char>(Function | 0x80), static_cast<char>(code)};
}

// The highest object id of read codes 1..3: basic, regular, extended.
int LastOfCategory(int readCode) {
    return readCode == 1 ? 2 : readCode == 2 ? 6 : 0xFF;
}

// Extended identification when private objects are set, else regular when any of 3..6.
uint8_t Conformity(const tagSimIdentity& identity) {
    const bool extended = identity.Objects.lower_bound(FirstExtended) != identity.Objects.end();
    bool regular = false;
    for (int id = 3; id <= 6; ++id)
        regular = regular || identity.Objects.count(id) != 0;
    return extended ? 0x83 : regular ? 0x82 : 0x81;
}

ByteString Record(int id, const std::string& value) {
    return ByteString{static_cast<char>(id), static_cast<char>(value.size())} + value;
}

ByteString Answer(uint8_t readCode, uint8_t conformity, bool more, int next, int count,
                  const ByteString& objects) {
    return ByteString{static_cast<char>(Function),
                      static_cast<char>(MeiType),
                      static_cast<char>(readCode),
                      static_cast<char>(conformity),
                      static_cast<char>(more ? 0xFF : 0x00),
                      static_cast<char>(next),
                      static_cast<char>(count)} +
           objects;
}

} // namespace

std::string SetSimObject(int id, const std::string& name, const std::string& value,
                         tagSimIdentity& identity) {
    if (value.size() > MaxSimObjectLength)
        return name + " takes at most " + std::to_string(MaxSimObjectLength) + " characters";
    identity.Objects[id] = value;
    return "";
}

std::string ParseSimObject(const std::string& text, tagSimIdentity& identity) {
    const size_t equals = text.find('=');
    char* end = nullptr;
    const std::string number = text.substr(0, equals);
    const long id = std::strtol(number.c_str(), &end, 0);
    if (equals == std::string::npos || number.empty() || *end != '\0' ||
        !((id >= 3 && id <= 6) || (id >= FirstExtended && id <= 0xFF)))
        return "--object takes ID=TEXT with ID 3..6 (regular) or 0x80..0xFF (extended), not '" +
               text + "'";
    return SetSimObject(static_cast<int>(id), "--object", text.substr(equals + 1), identity);
}

ByteString DeviceIdentificationPdu(const tagSimIdentity& identity, const ByteString& request) {
    if (request.size() < 4 || ByteAt(request, 1) != MeiType) return Exception(seIllegalFunction);
    const uint8_t readCode = ByteAt(request, 2);
    const int objectId = ByteAt(request, 3);
    if (readCode < 1 || readCode > 4) return Exception(seIllegalValue);
    const auto& objects = identity.Objects;
    if (readCode == 4) {
        const auto found = objects.find(objectId);
        if (found == objects.end()) return Exception(seIllegalAddress);
        return Answer(readCode, Conformity(identity), false, 0, 1,
                      Record(found->first, found->second));
    }
    const int last = LastOfCategory(readCode);
    auto from = objects.find(objectId);
    if (from == objects.end() || objectId > last) from = objects.begin();
    ByteString records;
    int count = 0;
    for (auto it = from; it != objects.end() && it->first <= last; ++it) {
        const ByteString record = Record(it->first, it->second);
        if (records.size() + record.size() > ObjectSpace)
            return Answer(readCode, Conformity(identity), true, it->first, count, records);
        records += record;
        ++count;
    }
    return Answer(readCode, Conformity(identity), false, 0, count, records);
}

#include "identify.h"

#include <cstdio>
#include <string>
#include <vector>

#include "channel.h"
#include "one_shot.h"
#include "quenda.h"
#include "values.h"

namespace {

// The longest answer of either function: a frame's 253 bytes of PDU, and for
// identification the objects of up to 16 answers.
constexpr int32_t DataSize = 16 * 256;

std::string Hex(const uint8_t* data, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        out += byte;
    }
    return out;
}

// The names the objects have in the Modbus standard; the rest by number.
std::string ObjectName(int id) {
    static const char* const Names[] = {"VendorName",         "ProductCode", "MajorMinorRevision",
                                        "VendorUrl",          "ProductName", "ModelName",
                                        "UserApplicationName"};
    if (id < 7) return Names[id];
    char text[24]; // room for any int's digits, which the compiler cannot rule out
    std::snprintf(text, sizeof text, "Object0x%02X", static_cast<unsigned>(id));
    return text;
}

} // namespace

int RunReportSlaveId(const tagPollOptions& o) {
    std::vector<uint8_t> data(DataSize);
    int32_t length = 0;
    int32_t code = QUENDA_ReportSlaveId(PollChannel, static_cast<int16_t>(o.Slave), data.data(),
                                        DataSize, &length);
    if (code != 0) return ReportFailure(o, code);
    // Devices agree only on the first two bytes: an id and the run indicator.
    std::printf("data: %s\n", Hex(data.data(), length).c_str());
    if (length >= 1) std::printf("SlaveId: 0x%02X\n", data[0]);
    if (length >= 2)
        std::printf("RunIndicator: %s\n", data[1] == 0xFF   ? "on"
                                          : data[1] == 0x00 ? "off"
                                                            : Hex(&data[1], 1).c_str());
    if (length > 2) {
        std::string rest(data.begin() + 2, data.begin() + length);
        std::printf("AdditionalData: %s\n", FormatText(rest).c_str());
    }
    return 0;
}

int RunIdentify(const tagPollOptions& o) {
    std::vector<uint8_t> data(DataSize);
    int32_t length = 0;
    int32_t code =
        QUENDA_ReadDeviceIdentification(PollChannel, static_cast<int16_t>(o.Slave), o.IdentifyCode,
                                        o.IdentifyObject, data.data(), DataSize, &length);
    if (code != 0) return ReportFailure(o, code);
    if (length < 1) {
        std::fprintf(stderr, "quenda-poll: the answer held no conformity level\n");
        return 1;
    }
    if (!o.Quiet) std::printf("ConformityLevel: 0x%02X\n", data[0]);
    // Records of id, length, bytes, as the library lays them out.
    for (int32_t at = 1; at + 2 <= length;) {
        int id = data[static_cast<size_t>(at)];
        int32_t n = data[static_cast<size_t>(at + 1)];
        if (at + 2 + n > length) break;
        std::string value(data.begin() + at + 2, data.begin() + at + 2 + n);
        std::printf("%s: %s\n", ObjectName(id).c_str(), FormatText(value).c_str());
        at += 2 + n;
    }
    return 0;
}

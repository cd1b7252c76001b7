#include <cstring>

#include "channel/modbus_master.h"
#include "direct/direct_request.h"
#include "protocol/answer_shape.h"
#include "protocol/codecs.h"
#include "protocol/function_codes.h"

namespace {

// A device identification read follows "more follows" this many requests at most, so a
// slave that announces more for ever cannot keep the host waiting for ever.
constexpr int MaxDeviceIdRequests = 16;
constexpr int32_t DeviceIdBase = 23000;
constexpr int32_t ReadOneObject = 4;
// Positions in the answer's data as the request check hands it over: conformity level,
// "more follows", next object id, number of objects, objects.
constexpr size_t DataMoreFollows = 1;
constexpr size_t DataNextObject = 2;
constexpr size_t DataObjects = DeviceIdObjects - DeviceIdConformity;

// Bytes into the host's buffer: length (when given) always learns how many there are, so a
// host may ask again with a buffer that holds them; a smaller buffer is left untouched.
int32_t StoreBytes(const ByteString& bytes, uint8_t* data, int32_t size, int32_t* length) {
    if (length != nullptr) *length = static_cast<int32_t>(bytes.size());
    if (data == nullptr || size < 0 || bytes.size() > static_cast<size_t>(size))
        return deBufferSize;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    return 0;
}

// One request of a device identification read; answer: its data from the conformity on.
int32_t AskObjects(TModbusMaster& master, int32_t slave, int32_t readCode, int32_t objectId,
                   ByteString& answer) {
    return RunDirectRequest(master,
                            {DeviceIdBase, FnEncapsulatedInterface, slave, readCode, objectId},
                            nullptr, [&](const ByteString& data) {
                                answer = data;
                                return 0;
                            });
}

} // namespace

int32_t TModbusMaster::ReportSlaveId(int32_t slave, uint8_t* data, int32_t size, int32_t* length) {
    return RunDirectRequest(
        *this, {22000, FnReportSlaveId, slave, 0, 0}, nullptr,
        [&](const ByteString& answer) { return StoreBytes(answer, data, size, length); });
}

// The objects of every answer in the order they came, behind the first answer's conformity
// level. Read codes 1 to 3 go on from the next object id while the slave says "more
// follows"; reading one object (4) takes the one answer.
int32_t TModbusMaster::ReadDeviceIdentification(int32_t slave, int32_t readCode, int32_t objectId,
                                                uint8_t* data, int32_t size, int32_t* length) {
    ByteString collected;
    int32_t object = objectId;
    for (int request = 1;; ++request) {
        ByteString answer;
        if (int32_t code = AskObjects(*this, slave, readCode, object, answer)) return code;
        if (collected.empty()) collected.push_back(answer[0]);
        collected += answer.substr(DataObjects);
        if (readCode == ReadOneObject || ByteAt(answer, DataMoreFollows) != DeviceIdMoreFollows)
            break;
        if (request == MaxDeviceIdRequests) return DeviceIdBase + deMoreFollows;
        object = ByteAt(answer, DataNextObject);
    }
    const int32_t code = StoreBytes(collected, data, size, length);
    return code == 0 ? 0 : DeviceIdBase + code;
}

// Sub-function 0 echoes the data, 2 answers the diagnostic register: answer gets either.
int32_t TModbusMaster::Diagnostics(int32_t slave, int32_t subFunction, uint16_t data,
                                   uint16_t* answer) {
    return RunDirectRequest(
        *this, {24000, FnDiagnostics, slave, subFunction, 0},
        [&](ByteString& sent) {
            sent = WordToBytes(data);
            return 0;
        },
        [&](const ByteString& received) {
            if (answer != nullptr)
                *answer = static_cast<uint16_t>(BytesToWord(received.substr(0, 2)));
            return 0;
        });
}

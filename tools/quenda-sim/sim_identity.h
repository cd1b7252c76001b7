#pragma once
#include <map>
#include <string>

#include "base/byte_string.h"

// What the simulated device says of itself in a device identification (function 43/14):
// object id -> value. 0..2 are the basic objects (VendorName, ProductCode,
// MajorMinorRevision), 3..6 the regular ones (VendorUrl, ProductName, ModelName,
// UserApplicationName), 0x80..0xFF the extended (private) ones; only those set are served.
struct tagSimIdentity {
    std::map<int, std::string> Objects = {
        {0, "QUENDA"}, {1, "quenda-sim"}, {2, "1.1"}, {4, "QUENDA simulated slave"}};
};

// The longest value one object may have: it must fit in an answer on its own.
constexpr size_t MaxSimObjectLength = 244;

// "ID=TEXT" with ID 3..6 or 0x80..0xFF (decimal or 0x hex) into identity; "" or the reason.
std::string ParseSimObject(const std::string& text, tagSimIdentity& identity);
// A value of an object named by its option (--vendor and the others); "" or the reason.
std::string SetSimObject(int id, const std::string& name, const std::string& value,
                         tagSimIdentity& identity);

// The answer PDU to a request PDU of function 43 (MEI type 14, read code, object id):
// the objects of the category from the object id on (from the first when the slave has no
// such object), as many as one answer holds, with "more follows" and the next object id
// when they do not all fit; read code 4 the one object. Exceptions: another MEI type
// (illegal function), a bad read code (illegal value), an unknown object for read code 4
// (illegal data address).
ByteString DeviceIdentificationPdu(const tagSimIdentity& identity, const ByteString& request);

#pragma once
#include "base/byte_string.h"
#include "protocol/function_codes.h"

// The ranges a request's arguments are checked against: the written ones (addresses
// 1..10000, slaves 0..247), or the whole 16-bit address range, in which no request may run
// past wire address 65535, and a last slave of up to 255 (for Modbus TCP unit ids).
struct tagRequestRange {
    bool WideAddresses = false;
    int LastSlave = LastSlaveAddress;
};

// Checks one request's arguments in the order of their error numbers and builds slave
// address + PDU into adu. Returns 0 or the first failed check (a TRequestError).
int BuildRequest(int slave, int function, int address, int quantity, const ByteString& data,
                 ByteString& adu, const tagRequestRange& range = tagRequestRange());

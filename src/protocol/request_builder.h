#pragma once
#include "base/byte_string.h"

// Checks one request's arguments in the order of their error numbers and builds slave
// address + PDU into adu. Returns 0 or the first failed check (a TRequestError).
int BuildRequest(int slave, int function, int address, int quantity, const ByteString& data,
                 ByteString& adu);

#pragma once
#include "base/byte_string.h"

// Checks an answer (slave address + PDU) against the request it belongs to. Returns 0 or
// the first failed check (a TRequestError); data is replaced by what the request hands
// back only on success, and only for the codes that return data. For code 43 address is the
// read code.
int CheckAnswer(int slave, int function, int address, int quantity, const ByteString& answer,
                ByteString& data);

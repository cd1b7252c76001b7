#pragma once
#include <cstdint>
#include <string>

// The words of a result or error code for a host that knows nothing more than the code:
// the request's slave, time-out and attempts are named in general terms.
std::string ErrorWords(int32_t code);

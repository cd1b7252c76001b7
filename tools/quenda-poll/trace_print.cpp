/*
 * Registers a callback with the library that turns each reported chunk into one line of hex on
 * standard error. The trace state travels as the callback's context and has static storage, so the
 * pointer stays valid for later calls.
 */
#include "trace_print.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "channel.h"
#include "quenda.h"

namespace {

struct tagTraceState {
    std::mutex Lock; // the worker and the host thread may both report
    bool Started = false;
    int64_t FirstUs = 0;
};

tagTraceState TraceState;

extern "C" void QUENDA_CALLBACK PrintFrame(void* context, int32_t direction, const uint8_t* bytes,
                                           int32_t length, int64_t timeUs) {
    auto* state = static_cast<tagTraceState*>(context);
    std::lock_guard<std::mutex> lock(state->Lock);
    // Times count from the first frame reported, and this start is never reset: a frame 1234567 us
    // later shows as 1.234567.
    if (!state->Started) {
        state->Started = true;
        state->FirstUs = timeUs;
    }
    int64_t us = timeUs - state->FirstUs;
    std::string hex;
    // Room for a space, two digits and the terminating zero.
    char pair[4];
    for (int32_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", bytes[i]);
        hex += pair;
    }
    // Standard error, so that the values on standard output (CSV) stay clean.
    std::fprintf(stderr, "%6lld.%06lld %s %s\n", static_cast<long long>(us / 1000000),
                 static_cast<long long>(us % 1000000),
                 direction == QUENDA_TRACE_SENT ? "sent    " : "received", hex.c_str());
    std::fflush(stderr);
}

} // namespace

bool EnableTrace() {
    return QUENDA_SetTrace(PollChannel, PrintFrame, &TraceState);
}

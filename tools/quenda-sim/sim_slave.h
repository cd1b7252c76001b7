#pragma once
#include <chrono>

#include "sim_frames.h"
#include "sim_memory.h"
#include "sim_options.h"

// The slave behind every transport: memory, the address it answers, the run's bounds.
class TSimSlave {
public:
    explicit TSimSlave(const tagSimOptions& options);
    // The answer frame for a request, or empty when it is for another slave address.
    ByteString Answer(TSimFraming framing, const tagSimRequest& request);
    // Takes every complete request out of buffer and appends their answers to out;
    // false when the stream is broken beyond repair.
    bool Serve(TSimFraming framing, ByteString& buffer, ByteString& out);
    // True once SIGINT or SIGTERM came or the duration has passed.
    bool StopRequested() const;
    // Milliseconds a wait may last before the slave looks at its bounds and memory again.
    static constexpr int WaitSliceMs = 50;

private:
    void Log(const char* direction, const ByteString& frame) const;

    tagSimOptions FOptions;
    TSimMemory FMemory;
    std::chrono::steady_clock::time_point FStart;
};

// Installs the SIGINT/SIGTERM handlers that StopRequested looks at.
void InstallStopHandlers();

int RunTcp(TSimSlave& slave, const tagSimOptions& options);
int RunSerial(TSimSlave& slave, const tagSimOptions& options);

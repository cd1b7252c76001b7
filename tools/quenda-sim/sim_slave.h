#pragma once
#include <chrono>
#include <map>

#include "sim_faults.h"
#include "sim_frames.h"
#include "sim_memory.h"
#include "sim_options.h"
#include "sim_outbox.h"

// The slaves behind every transport: one memory per id, the faults, the run's bounds.
class TSimSlave {
public:
    explicit TSimSlave(const tagSimOptions& options);
    // Builds each slave's memory, with the --memory presets; "" or the reason.
    std::string Prepare();
    // Takes every complete request out of buffer and queues their answers in out (each
    // after its --delay); false when the stream is broken beyond repair.
    bool Serve(TSimFraming framing, ByteString& buffer, TSimOutbox& out);
    // True once SIGINT or SIGTERM came or the duration has passed.
    bool StopRequested() const;
    // "slave 1" or "slaves 1,2,5:9", for the start line.
    std::string Describe() const;
    // Milliseconds a wait may last before the slave looks at its bounds and memory again.
    static constexpr int WaitSliceMs = 50;

private:
    void Answer(TSimFraming framing, const tagSimRequest& request, TSimOutbox& out);
    void Broadcast(const tagSimRequest& request);
    void Animate(TSimMemory& memory) const;
    void Log(const char* direction, const ByteString& frame) const;
    void LogText(const std::string& text) const;

    tagSimOptions FOptions;
    std::map<int, TSimMemory> FMemories;
    TSimFaultDice FDice;
    std::chrono::steady_clock::time_point FStart;
};

// Installs the SIGINT/SIGTERM handlers that StopRequested looks at.
void InstallStopHandlers();

int RunTcp(TSimSlave& slave, const tagSimOptions& options);
int RunSerial(TSimSlave& slave, const tagSimOptions& options);

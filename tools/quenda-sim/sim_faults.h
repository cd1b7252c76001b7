#pragma once
#include <random>
#include <string>

#include "base/byte_string.h"
#include "sim_frames.h"
#include "sim_options.h"

// What the faults make of one answer: sent (maybe late, maybe damaged) or not at all.
struct tagSimVerdict {
    bool Drop = false;
    bool Corrupt = false;
    int DelayMs = 0;
    int Exception = 0; // answered with this exception code instead, 0: the normal answer
};

// Decides, request by request, which of the faults asked for on the command line strike.
class TSimFaultDice {
public:
    explicit TSimFaultDice(const tagSimFaults& faults);
    tagSimVerdict Roll(const ByteString& requestPdu);

private:
    bool Touches(const ByteString& pdu) const;
    tagSimFaults FFaults;
    std::mt19937 FRandom;
};

// A frame that fails the master's check: the checksum (RTU, ASCII) or the transaction id
// (TCP) no longer matches.
ByteString CorruptFrame(TSimFraming framing, ByteString frame);
// The --log line for a verdict, "" when nothing struck.
std::string DescribeVerdict(const tagSimVerdict& verdict);

#pragma once
#include <string>

// A request, while this lives, that the processors stay in idle states they leave at once
// (the kernel's PM QoS, /dev/cpu_dma_latency at 0, as latency benchmarks hold it). On a
// virtual machine a halted processor takes 60 to 120 us to wake: every hop through a
// pseudo-terminal wakes one, and four hops an exchange would be most of a fast serial
// line's time. Needs write access to the device (root); without it nothing changes.
class TWakeLatency {
public:
    TWakeLatency();
    ~TWakeLatency();
    TWakeLatency(const TWakeLatency&) = delete;
    TWakeLatency& operator=(const TWakeLatency&) = delete;

    bool Held() const { return FFd >= 0; }
    // Why the request is not held, e.g. "/dev/cpu_dma_latency: Permission denied".
    const std::string& Why() const { return FWhy; }

private:
    int FFd = -1;
    std::string FWhy;
};

#include "simulate.h"

// quenda-sim runs on Linux only: on Windows the slave is started by hand and named as the
// target.
std::string StartSimulator(tagPollOptions&) {
    return "--simulate is not available on Windows (quenda-sim runs on Linux only): start a "
           "slave and give its host or COM port as the target";
}

void StopSimulator() {}

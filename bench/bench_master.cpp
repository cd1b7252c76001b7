#include "bench_master.h"

const char* MasterName(TMasterKind kind) {
    static const char* const names[] = {"quenda", "libmodbus", "floor"};
    return names[kind];
}

std::unique_ptr<TBenchMaster> MakeMaster(TMasterKind kind, const tagBenchLine& line,
                                         int16_t channel) {
    switch (kind) {
    case mkQuenda:
        return MakeQuendaMaster(line, channel);
    case mkLibmodbus:
        return MakeLibmodbusMaster(line);
    default:
        return MakeFloorMaster(line);
    }
}

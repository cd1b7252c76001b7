// Shared buses (OptSilentSkip): a slave that stopped answering costs each cycle every
// attempt of every one of its blocks, so after one silent read block it is left out for a
// number of cycles and then asked once, with one attempt.
#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/items.h"
#include "polling/slave_states.h"
#include "protocol/request_errors.h"

namespace {
bool InRange(int32_t slave) {
    return slave >= 0 && slave < SlaveIds;
}
} // namespace

int32_t TModbusMaster::GetSlaveState(int32_t slave) const {
    const int32_t last = Option(OptWideAddresses) != 0 ? 255 : 247;
    if (slave < 0 || slave > last) return -1;
    return FSlaves->State[slave].load(std::memory_order_relaxed);
}

// The planned block's fate, with the shared side held: 0 skip it, 1 one attempt (the slave
// is asked again after its skipped cycles), else the channel's attempts.
int32_t TModbusMaster::BlockAttempts(int32_t slave) {
    if (Option(OptSilentSkip) == 0 || !InRange(slave) || !FSlaves->Skipping[slave])
        return Retries();
    if (FSlaves->Cycle > FSlaves->SkipUntil[slave]) return 1;
    FSlaves->State[slave].store(SlaveSkipped, std::memory_order_relaxed);
    // As for a lost line: cyclic values are not current, refresh items are still to be
    // read, pending writes wait for the slave.
    for (int32_t index : FBlock->Members) {
        tagMBusItem* item = ItemAt(index);
        if (item->Access == AccessCyclic &&
            item->State.load(std::memory_order_relaxed) != StateWritePending)
            item->State.store(StateFailed, std::memory_order_relaxed);
    }
    return 0;
}

// Asked with one attempt after its skipped cycles, and not answered since.
bool TModbusMaster::OnProbation(int32_t slave) const {
    return Option(OptSilentSkip) != 0 && InRange(slave) && FSlaves->Skipping[slave];
}

// After an exchange of one of the slave's blocks: any answer (an exception or a malformed
// one too) ends the skipping, a read block without one starts it (or, after the one
// attempt, starts it again). A frame that could not be sent is no answer either, but the
// line's fault, not the slave's; a request its checks refused tells nothing of the slave.
void TModbusMaster::NoteSlaveAnswer(bool write, int32_t slave, int32_t error) {
    if (!InRange(slave)) return;
    if (error > RequestErrorBase && error < RequestErrorBase + reSendFailed) return;
    const bool silent = error == RequestErrorBase + reNoAnswer;
    const bool unsent = error == RequestErrorBase + reSendFailed;
    FSlaves->State[slave].store(silent || unsent ? SlaveSilent : SlaveAnswered,
                                std::memory_order_relaxed);
    if (unsent) return;
    if (!silent) {
        FSlaves->Skipping[slave] = false;
        return;
    }
    const int32_t cycles = Option(OptSilentSkip);
    if (write || cycles == 0) return;
    FSlaves->Skipping[slave] = true;
    FSlaves->SkipUntil[slave] = FSlaves->Cycle + static_cast<uint64_t>(cycles);
    FSlaves->State[slave].store(SlaveSkipped, std::memory_order_relaxed);
}

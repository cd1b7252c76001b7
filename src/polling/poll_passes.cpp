#include <chrono>
#include <thread>

#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/block_codes.h"
#include "polling/items.h"
#include "protocol/codecs.h"
#include "protocol/request_errors.h"

namespace {
// The delivered value of the item at offset o of the block, or -1 when the answer is
// too short to hold it.
int32_t AnsweredValue(const ByteString& data, int32_t area, int32_t o) {
    size_t size = data.size();
    if (IsRegisterArea(area)) {
        if (2 * static_cast<size_t>(o) + 1 >= size) return -1;
        return BytesToWord(data.substr(2 * static_cast<size_t>(o), 2));
    }
    if (static_cast<size_t>(o / 8) >= size) return -1;
    return TestBit(ByteAt(data, o / 8), static_cast<uint8_t>(o % 8)) ? 255 : 0;
}
} // namespace

bool TModbusMaster::PollReads(int32_t first, int32_t last, bool usePageIndex) {
    const int32_t window = ReadsInFlight();
    if (window > 1 && AnyLineUp()) return PollReadWindows(first, last, usePageIndex, window);
    return PollPass(false, first, last, usePageIndex);
}

bool TModbusMaster::PollWrites(int32_t first, int32_t last, bool usePageIndex) {
    return PollPass(true, first, last, usePageIndex);
}

// One block after another: planning and exchange under the shared side, so host writers
// wait for at most one exchange; the read stores under the exclusive side, so a getter
// sees all of a block's values or none; the pause outside the lock. A block of a slave
// left out (OptSilentSkip) costs neither an exchange nor the pause.
bool TModbusMaster::PollPass(bool write, int32_t first, int32_t last, bool usePageIndex) {
    if (!AnyLineUp()) {
        FOnLine.store(false, std::memory_order_relaxed);
        return false;
    }
    int32_t position = first;
    int32_t error = 0;
    for (;;) { // ends: every planning starts further on than the one before
        int32_t next = -1, slave = 0, attempts = 0;
        ByteString data;
        {
            TBlockGuard shared(*FLock);
            next = PlanBlock(write, position, last, usePageIndex);
            const tagMBusItem* head = PlannedHead();
            if (head == nullptr) break;
            slave = head->Slave;
            attempts = BlockAttempts(slave);
            if (attempts > 0) error = ExchangeBlock(write, data, attempts);
        }
        if (attempts > 0) {
            RecordBlock(write, *FBlock, slave, error, data);
            PauseAfterBlock();
            RunHandedRequests(); // between two blocks, never inside one
        }
        if (StopRequested() || next < 0) break;
        // A line lost under this pass: the rest waits for it to be opened again.
        if (attempts > 0 && Option(OptReconnect) > 0 && LineLostNow()) {
            MarkLost();
            break;
        }
        position = next;
    }
    return error == 0;
}

// The first item of the block just planned; null when the planning found none.
tagMBusItem* TModbusMaster::PlannedHead() const {
    const bool found = FBlock->FirstAddress >= 0 && FBlock->FirstAddress <= FBlock->LastAddress;
    return found ? ItemAt(FBlock->FirstItem) : nullptr;
}

// A block's outcome into the channel's status and its read values into the items.
void TModbusMaster::RecordBlock(bool write, const tagMBusValRW& block, int32_t slave, int32_t error,
                                const ByteString& data) {
    if (error != ErrorNotWritable) NoteSlaveAnswer(write, slave, error); // else nothing was sent
    if (!write) FSilentBlocks = error == RequestErrorBase + reNoAnswer ? FSilentBlocks + 1 : 0;
    if (error != 0) {
        FErrorCode.store((write ? WriteErrorBase : ReadErrorBase) + error,
                         std::memory_order_relaxed);
        FErrorCount.fetch_add(1, std::memory_order_relaxed);
    } else if (!write) {
        TWriteGuard exclusive(*FLock);
        DeliverRead(block, data);
    }
}

// The pause after each exchange (the channel's retry delay).
void TModbusMaster::PauseAfterBlock() const {
    int32_t delay = FRetryDelay.load(std::memory_order_relaxed);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// Runs under the exclusive side. A member that a setter made pending since the exchange
// keeps its state, so the host's write is not lost.
void TModbusMaster::DeliverRead(const tagMBusValRW& block, const ByteString& data) {
    for (int32_t index : block.Members) {
        tagMBusItem* item = ItemAt(index);
        if (item == nullptr || item->State.load(std::memory_order_relaxed) == StateWritePending)
            continue;
        int32_t value = AnsweredValue(data, item->Area, item->Address - block.FirstAddress);
        if (value < 0) continue;
        item->Value.store(value, std::memory_order_relaxed);
        item->State.store(StateValid, std::memory_order_relaxed);
    }
}

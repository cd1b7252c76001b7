#include <chrono>
#include <thread>

#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/items.h"
#include "protocol/codecs.h"
#include "protocol/function_codes.h"
#include "protocol/request_errors.h"

namespace {
constexpr int32_t ReadErrorBase = 1000;
constexpr int32_t WriteErrorBase = 2000;
constexpr int32_t ErrorNotWritable = 5;
constexpr int32_t ErrorOddRegisterAnswer = 7;

// 0: the area has no function for this pass.
int FunctionCode(bool write, int32_t area, int32_t quantity) {
    if (!write) {
        switch (area) {
        case AreaCoils:
            return FnReadCoils;
        case AreaDiscreteInputs:
            return FnReadDiscreteInputs;
        case AreaHoldingRegisters:
            return FnReadHoldingRegisters;
        case AreaInputRegisters:
            return FnReadInputRegisters;
        }
        return 0; // items are defined with areas 1..4 only
    }
    if (area == AreaCoils) return quantity == 1 ? FnWriteSingleCoil : FnWriteMultipleCoils;
    if (area == AreaHoldingRegisters)
        return quantity == 1 ? FnWriteSingleRegister : FnWriteMultipleRegisters;
    return 0;
}

bool IsRegisterArea(int32_t area) {
    return area == AreaHoldingRegisters || area == AreaInputRegisters;
}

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
            bool found = FBlock->FirstAddress >= 0 && FBlock->FirstAddress <= FBlock->LastAddress &&
                         ItemAt(FBlock->FirstItem) != nullptr;
            if (!found) break;
            slave = ItemAt(FBlock->FirstItem)->Slave;
            attempts = BlockAttempts(slave);
            if (attempts > 0) error = ExchangeBlock(write, data, attempts);
        }
        if (attempts > 0) {
            RecordBlock(write, slave, error, data);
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

// A block's outcome into the channel's status, its read values into the items, then the
// pause after each block.
void TModbusMaster::RecordBlock(bool write, int32_t slave, int32_t error, const ByteString& data) {
    if (error != ErrorNotWritable) NoteSlaveAnswer(write, slave, error); // else nothing was sent
    if (!write) FSilentBlocks = error == RequestErrorBase + reNoAnswer ? FSilentBlocks + 1 : 0;
    if (error != 0) {
        FErrorCode.store((write ? WriteErrorBase : ReadErrorBase) + error,
                         std::memory_order_relaxed);
        FErrorCount.fetch_add(1, std::memory_order_relaxed);
    } else if (!write) {
        TWriteGuard exclusive(*FLock);
        DeliverRead(data);
    }
    int32_t delay = FRetryDelay.load(std::memory_order_relaxed);
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

// The request of the planned block, with the shared side held; a write completes here,
// before any setter can make its members pending again.
int32_t TModbusMaster::ExchangeBlock(bool write, ByteString& data, int32_t attempts) {
    tagMBusItem& head = *ItemAt(FBlock->FirstItem);
    int32_t quantity = FBlock->LastAddress - FBlock->FirstAddress + 1;
    int function = FunctionCode(write, head.Area, quantity);
    if (function == 0) {
        head.State.store(StateFailed, std::memory_order_relaxed);
        return ErrorNotWritable;
    }
    data = write ? FBlock->Data : ByteString();
    ++FCycleRequests;
    int32_t result = ExecuteRequest(FSerialMode.load(std::memory_order_relaxed), head.Slave,
                                    function, head.Address, quantity, data, false, attempts);
    FOnLine.store(result == 0, std::memory_order_relaxed);
    // The slave refused the block: its values will not come, nor will it take these.
    if (result == RequestErrorBase + reException)
        for (int32_t index : FBlock->Members)
            ItemAt(index)->State.store(StateFailed, std::memory_order_relaxed);
    if (result != 0) return result;
    if (write) {
        for (int32_t index : FBlock->Members)
            ItemAt(index)->State.store(StateUnread, std::memory_order_relaxed);
        return 0;
    }
    if (IsRegisterArea(head.Area) && data.size() % 2 != 0) return ErrorOddRegisterAnswer;
    return 0;
}

// Runs under the exclusive side. A member that a setter made pending since the exchange
// keeps its state, so the host's write is not lost.
void TModbusMaster::DeliverRead(const ByteString& data) {
    for (int32_t index : FBlock->Members) {
        tagMBusItem* item = ItemAt(index);
        if (item == nullptr || item->State.load(std::memory_order_relaxed) == StateWritePending)
            continue;
        int32_t value = AnsweredValue(data, item->Area, item->Address - FBlock->FirstAddress);
        if (value < 0) continue;
        item->Value.store(value, std::memory_order_relaxed);
        item->State.store(StateValid, std::memory_order_relaxed);
    }
}

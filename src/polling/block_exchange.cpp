// A poll block's request and what its outcome does to the block's items, shared by the
// passes that send one block at a time and the read passes that send several.
#include "channel/modbus_master.h"
#include "polling/block_codes.h"
#include "polling/items.h"
#include "protocol/function_codes.h"
#include "protocol/request_errors.h"

namespace {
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
} // namespace

bool IsRegisterArea(int32_t area) {
    return area == AreaHoldingRegisters || area == AreaInputRegisters;
}

// The request of the planned block, with the shared side held; a write completes here,
// before any setter can make its members pending again.
int32_t TModbusMaster::ExchangeBlock(bool write, ByteString& data, int32_t attempts) {
    const int function = BlockFunction(write, *FBlock);
    if (function == 0) return ErrorNotWritable;
    const tagMBusItem& head = *ItemAt(FBlock->FirstItem);
    data = write ? FBlock->Data : ByteString();
    ++FCycleRequests;
    int32_t result = ExecuteRequest(
        FSerialMode.load(std::memory_order_relaxed), head.Slave, function, head.Address,
        FBlock->LastAddress - FBlock->FirstAddress + 1, data, false, attempts);
    return BlockAnswered(write, *FBlock, result, data);
}

// The block's function code; 0, with its head failed, when its area has none.
int32_t TModbusMaster::BlockFunction(bool write, const tagMBusValRW& block) {
    tagMBusItem& head = *ItemAt(block.FirstItem);
    const int function = FunctionCode(write, head.Area, block.LastAddress - block.FirstAddress + 1);
    if (function == 0) head.State.store(StateFailed, std::memory_order_relaxed);
    return function;
}

// The block's error from its request's result, with the shared side held.
int32_t TModbusMaster::BlockAnswered(bool write, const tagMBusValRW& block, int32_t result,
                                     const ByteString& data) {
    FOnLine.store(result == 0, std::memory_order_relaxed);
    // The slave refused the block: its values will not come, nor will it take these.
    if (result == RequestErrorBase + reException)
        for (int32_t index : block.Members)
            ItemAt(index)->State.store(StateFailed, std::memory_order_relaxed);
    if (result != 0) return result;
    if (write) {
        for (int32_t index : block.Members)
            ItemAt(index)->State.store(StateUnread, std::memory_order_relaxed);
        return 0;
    }
    if (IsRegisterArea(ItemAt(block.FirstItem)->Area) && data.size() % 2 != 0)
        return ErrorOddRegisterAnswer;
    return 0;
}

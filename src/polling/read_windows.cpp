// Read passes with several blocks in flight (OptInFlight on Modbus TCP): the blocks of a
// window are planned and all sent before any answer is awaited, so a window costs about
// one round trip instead of one per block.
#include "channel/modbus_master.h"
#include "platform/rw_lock.h"
#include "polling/block_codes.h"
#include "polling/items.h"
#include "protocol/pipelined_requests.h"

// The blocks of one window in planning order, each with its slave, request and error.
struct tagReadWindow {
    size_t Limit = 1;
    std::vector<tagMBusValRW> Blocks;
    std::vector<int32_t> Slaves;
    std::vector<tagPipelinedRequest> Requests;
    std::vector<int32_t> Errors;

    void Clear() {
        Blocks.clear();
        Slaves.clear();
        Requests.clear();
        Errors.clear();
    }
};

// As one block at a time, but per window: planning and exchange under the shared side (a
// host writer waits for at most one window), each block's outcome recorded in planning
// order, then the one pause and the direct requests handed over.
bool TModbusMaster::PollReadWindows(int32_t first, int32_t last, bool usePageIndex,
                                    int32_t window) {
    tagReadWindow w;
    w.Limit = static_cast<size_t>(window);
    int32_t position = first;
    int32_t error = 0;
    while (position >= 0) { // ends: every planning starts further on than the one before
        w.Clear();
        {
            TBlockGuard shared(*FLock);
            position = PlanWindow(position, last, usePageIndex, w);
            ExchangeWindow(w);
        }
        if (w.Blocks.empty()) break;
        for (size_t i = 0; i < w.Blocks.size(); ++i) {
            error = w.Errors[i];
            RecordBlock(false, w.Blocks[i], w.Slaves[i], error, w.Requests[i].Data);
        }
        PauseAfterBlock();
        RunHandedRequests(); // between two windows, never inside one
        if (StopRequested()) break;
        if (Option(OptReconnect) > 0 && LineLostNow()) {
            MarkLost();
            break;
        }
    }
    return error == 0;
}

// Up to the window's limit of blocks from position on; returns where the next window
// begins, -1 at the end of the pass. A slave's one attempt after its skipped cycles ends
// the window: its outcome decides whether the slave's further blocks go out.
int32_t TModbusMaster::PlanWindow(int32_t position, int32_t last, bool usePageIndex,
                                  tagReadWindow& w) {
    while (position >= 0 && w.Blocks.size() < w.Limit) {
        const int32_t next = PlanBlock(false, position, last, usePageIndex);
        const tagMBusItem* head = PlannedHead();
        if (head == nullptr) return -1;
        position = next;
        const int32_t attempts = BlockAttempts(head->Slave);
        if (attempts == 0) continue;
        tagPipelinedRequest request;
        request.Slave = head->Slave;
        request.Function = BlockFunction(false, *FBlock);
        request.Address = head->Address;
        request.Quantity = FBlock->LastAddress - FBlock->FirstAddress + 1;
        request.Attempts = attempts;
        w.Blocks.push_back(*FBlock);
        w.Slaves.push_back(head->Slave);
        w.Requests.push_back(request);
        if (OnProbation(head->Slave)) break;
    }
    return position;
}

// A block without a read function (no area has none) fails as in a one-block pass,
// unsent: its request's checks refuse it before anything goes out.
void TModbusMaster::ExchangeWindow(tagReadWindow& w) {
    if (w.Blocks.empty()) return;
    for (const tagPipelinedRequest& r : w.Requests)
        if (r.Function != 0) ++FCycleRequests;
    ExecutePipelined(FSerialMode.load(std::memory_order_relaxed), w.Requests);
    for (size_t i = 0; i < w.Blocks.size(); ++i) {
        const tagPipelinedRequest& r = w.Requests[i];
        w.Errors.push_back(r.Function == 0 ? ErrorNotWritable
                                           : BlockAnswered(false, w.Blocks[i], r.Result, r.Data));
    }
}

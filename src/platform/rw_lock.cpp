#include "platform/rw_lock.h"

void TRwLock::BeginRead() {
    std::unique_lock<std::mutex> lock(FMutex);
    // Outside a block a waiting writer waits only for readers, so readers queue behind it
    // (microseconds); inside one it waits for the exchange, which readers need not do.
    FSharedGo.wait(lock, [this] { return !FWriter && (FWaitingWriters == 0 || FBlock); });
    ++FReaders;
}

void TRwLock::EndRead() {
    std::lock_guard<std::mutex> lock(FMutex);
    if (--FReaders == 0 && !FBlock) FWriterGo.notify_one();
}

void TRwLock::BeginBlock() {
    std::unique_lock<std::mutex> lock(FMutex);
    FSharedGo.wait(lock, [this] { return !FWriter && FWaitingWriters == 0 && !FBlock; });
    FBlock = true;
}

void TRwLock::EndBlock() {
    std::lock_guard<std::mutex> lock(FMutex);
    FBlock = false;
    if (FReaders == 0) FWriterGo.notify_one();
    // Readers that were let through only because of the block wait again for the writer.
    FSharedGo.notify_all();
}

void TRwLock::BeginWrite() {
    std::unique_lock<std::mutex> lock(FMutex);
    ++FWaitingWriters;
    FWriterGo.wait(lock, [this] { return !FWriter && FReaders == 0 && !FBlock; });
    --FWaitingWriters;
    FWriter = true;
}

void TRwLock::EndWrite() {
    std::lock_guard<std::mutex> lock(FMutex);
    FWriter = false;
    if (FWaitingWriters > 0) FWriterGo.notify_one();
    FSharedGo.notify_all();
}

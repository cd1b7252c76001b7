#pragma once
#include <condition_variable>
#include <mutex>

// The channel's item lock, with two kinds of shared holder. A host reader holds the shared
// side for a few loads; the worker holds it for a whole block, exchange included. Readers
// never wait for an exchange: they wait only for a store in progress, and pass a waiting
// writer while a block is in progress. A waiting writer is never overtaken by the next
// block, nor, once the block in progress has ended, by new readers, so it waits for at
// most that one block. Not recursive: a thread must not take the shared side twice.
// Built on the standard mutex and condition variables, so every platform shares it.
class TRwLock {
public:
    TRwLock() = default;
    TRwLock(const TRwLock&) = delete;
    TRwLock& operator=(const TRwLock&) = delete;

    void BeginRead();
    void EndRead();
    // The worker's side: shared like a read, but held back by any waiting writer.
    void BeginBlock();
    void EndBlock();
    void BeginWrite();
    void EndWrite();

private:
    std::mutex FMutex;
    std::condition_variable FSharedGo;
    std::condition_variable FWriterGo;
    int FReaders = 0;
    int FWaitingWriters = 0;
    bool FBlock = false;
    bool FWriter = false;
};

class TReadGuard {
public:
    explicit TReadGuard(TRwLock& lock) : FLock(lock) { FLock.BeginRead(); }
    ~TReadGuard() { FLock.EndRead(); }
    TReadGuard(const TReadGuard&) = delete;
    TReadGuard& operator=(const TReadGuard&) = delete;

private:
    TRwLock& FLock;
};

class TBlockGuard {
public:
    explicit TBlockGuard(TRwLock& lock) : FLock(lock) { FLock.BeginBlock(); }
    ~TBlockGuard() { FLock.EndBlock(); }
    TBlockGuard(const TBlockGuard&) = delete;
    TBlockGuard& operator=(const TBlockGuard&) = delete;

private:
    TRwLock& FLock;
};

class TWriteGuard {
public:
    explicit TWriteGuard(TRwLock& lock) : FLock(lock) { FLock.BeginWrite(); }
    ~TWriteGuard() { FLock.EndWrite(); }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    TRwLock& FLock;
};

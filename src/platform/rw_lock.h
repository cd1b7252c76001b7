#pragma once
#include <memory>

// Multi-reader/single-writer lock that prefers writers: while a writer waits, new readers
// are held back, so a host writer waits for at most the block in progress.
// Not recursive: a thread must not take the shared side twice.
class TRwLock {
public:
    TRwLock();
    ~TRwLock();
    TRwLock(const TRwLock&) = delete;
    TRwLock& operator=(const TRwLock&) = delete;

    void BeginRead();
    void EndRead();
    void BeginWrite();
    void EndWrite();

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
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

class TWriteGuard {
public:
    explicit TWriteGuard(TRwLock& lock) : FLock(lock) { FLock.BeginWrite(); }
    ~TWriteGuard() { FLock.EndWrite(); }
    TWriteGuard(const TWriteGuard&) = delete;
    TWriteGuard& operator=(const TWriteGuard&) = delete;

private:
    TRwLock& FLock;
};

#include "platform/thread_manager.h"

#include <chrono>

TThreadManager::TThreadManager(bool createSuspended, bool loop, TStep onStep)
    : FLoop(loop), FOnStep(std::move(onStep)), FSuspended(createSuspended) {
    FThread = std::thread([this] { Run(); });
}

TThreadManager::~TThreadManager() {
    Stop();
}

void TThreadManager::Stop() {
    ClaimJoin();
    Resume();
    Terminate();
    WaitFor();
}

void TThreadManager::ClaimJoin() {
    if (IsCurrentThread()) return; // a thread never joins itself
    std::lock_guard<std::mutex> lock(FGateMutex);
    FJoinClaimed = true;
}

void TThreadManager::Resume() {
    {
        std::lock_guard<std::mutex> lock(FGateMutex);
        FSuspended = false;
    }
    FGate.notify_all();
}

void TThreadManager::WaitFor() {
    if (FThread.joinable() && !IsCurrentThread()) FThread.join();
}

void TThreadManager::Run() {
    {
        std::unique_lock<std::mutex> lock(FGateMutex);
        FGate.wait(lock, [this] { return !FSuspended; });
    }
    Execute();
    std::lock_guard<std::mutex> lock(FGateMutex);
    FFinished.store(true);
    if (!FJoinClaimed) FModuleHold.ReleaseWhenThisThreadEnds();
}

void TThreadManager::Execute() {
    do {
        DoStep();
        if (FSleep) std::this_thread::sleep_for(std::chrono::milliseconds(FSleepTime));
    } while (FLoop && !Terminated());
}

void TThreadManager::DoStep() {
    if (FOnStep) FOnStep();
}

#include "base/windows_api.h"

#include <memory>
#include <new>
#include <system_error>

#include "platform/module_hold.h"

namespace {
// Any address inside this module names it.
const char ModuleAnchor = 0;

// What the pool's callback needs: the thread to outlive and the reference to drop.
struct TRelease {
    HANDLE Thread;
    HMODULE Module;
};

// Runs on a pool thread. Once the thread has left the module's code for good, the pool
// drops the reference after this callback has returned (FreeLibraryWhenCallbackReturns),
// so that an unload never runs this code's tail, nor waits for a thread still ending.
void CALLBACK ReleaseAfterThread(PTP_CALLBACK_INSTANCE instance, void* parameter) {
    const TRelease release = *static_cast<TRelease*>(parameter);
    delete static_cast<TRelease*>(parameter);
    WaitForSingleObject(release.Thread, INFINITE);
    CloseHandle(release.Thread);
    FreeLibraryWhenCallbackReturns(instance, release.Module);
}
} // namespace

TModuleHold::TModuleHold() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ModuleAnchor), &module))
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "GetModuleHandleExW");
    FModule = module;
}

// Never the last reference while this code runs: the holders are released by a joiner,
// which runs inside an export (a host that calls one holds its own reference), or by the
// pool (ReleaseWhenThisThreadEnds).
TModuleHold::~TModuleHold() {
    if (FModule != nullptr) FreeLibrary(static_cast<HMODULE>(FModule));
}

void TModuleHold::ReleaseWhenThisThreadEnds() {
    if (FModule == nullptr) return;
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                         SYNCHRONIZE, FALSE, 0))
        return;
    std::unique_ptr<TRelease> release(new (std::nothrow)
                                          TRelease{self, static_cast<HMODULE>(FModule)});
    if (release && TrySubmitThreadpoolCallback(ReleaseAfterThread, release.get(), nullptr)) {
        release.release(); // the callback owns it now
        FModule = nullptr;
        return;
    }
    CloseHandle(self);
}

#pragma once

// Keeps the library's own module loaded while the holder exists. A thread that runs the
// library's code holds one from before it starts until it has been joined or has ended, so
// that the module is never unmapped under it, whatever the host unloads meanwhile.
// Windows: a reference on QUENDA.dll. A host that unloads the DLL with a channel still
// started then only drops its own reference: the DLL stays loaded, and its entry point is
// never asked to wait for a running worker under the loader lock (frame/library_win32.cpp).
// Linux: nothing; unloading there waits for the workers (frame/library_posix.cpp).
class TModuleHold {
public:
    // Throws std::system_error when the reference cannot be taken.
    TModuleHold();
    ~TModuleHold();
    TModuleHold(const TModuleHold&) = delete;
    TModuleHold& operator=(const TModuleHold&) = delete;

    // Called by the thread the hold is for, as its last act in the library: the reference
    // goes to a thread of the system's, which drops it once this thread has ended, so that
    // a thread that ended by itself, with nobody to join it soon, does not keep the module
    // loaded. Afterwards the holder holds nothing. On failure it keeps the reference.
    void ReleaseWhenThisThreadEnds();

private:
    void* FModule = nullptr;
};

#include "platform/module_hold.h"

// The library's unload waits for its workers (frame/library_posix.cpp): nothing to hold.
TModuleHold::TModuleHold() = default;

TModuleHold::~TModuleHold() {
    (void)FModule;
}

void TModuleHold::ReleaseWhenThisThreadEnds() {}

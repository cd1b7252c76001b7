#include "base/windows_api.h"

#include <system_error>

#include "platform/module_hold.h"

namespace {
// Any address inside this module names it.
const char ModuleAnchor = 0;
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
// which runs inside an export (a host that calls one holds its own reference).
TModuleHold::~TModuleHold() {
    FreeLibrary(static_cast<HMODULE>(FModule));
}

#pragma once
#include <dlfcn.h>

// A function of a library the test loaded itself, as the type the test calls it by.
template <typename F> F Symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

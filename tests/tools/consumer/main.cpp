// The header works from C++ too: the exports keep C linkage.
#include <quenda.h>

#include <cstdio>

int main() {
    bool ok = QUENDA_SetParam(0, 2, "127.0.0.1", 502, 100, 0, 1) && !QUENDA_IsOpened(0);
    std::printf("C++ consumer %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

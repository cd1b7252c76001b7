/* A host as Microsoft's tools build it: compiled for the MSVC target (clang), linked by an
   MSVC-compatible linker (lld-link) against the installed QUENDA.lib, with no C runtime.
   Its exit code is 0 when each call reached the export of its name with its arguments:
   a double in two stack slots, a pointer back, an extension. */
#include "quenda.h"

__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
/* Defined by the C runtime, which this host goes without, for any code that uses doubles. */
int _fltused = 0;

void __stdcall start(void) {
    const int16_t c = 3;
    double back = 0;
    int ok = QUENDA_ItemsCount(c) == 0;
    /* Four holding registers in a row hold a double. */
    for (int16_t address = 1; address <= 4; ++address)
        ok = ok && QUENDA_AddItem(c, 0, 1, QUENDA_AREA_HOLDING_REGISTERS, address,
                                  QUENDA_ACCESS_CYCLIC) == address - 1;
    ok = ok && QUENDA_ItemsCount(c) == 4 && QUENDA_SetDoubleValue(c, 0, 2.5) == 1 &&
         QUENDA_GetDoubleValue(c, 0, &back) == 1 && QUENDA_GetVersion() > 0;
    ExitProcess(ok ? 0 : 1);
}

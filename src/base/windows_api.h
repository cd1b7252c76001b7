#pragma once
// <windows.h> as every Windows file of the library wants it: lean, and without the min and
// max macros (and so without the macros, such as SetPort, of the headers it leaves out).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

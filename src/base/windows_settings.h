#pragma once
// The settings every Windows header of the library is read under: lean, and without the
// min and max macros (and so without the macros, such as SetPort, of the headers it leaves
// out). Apart from windows_api.h so that Winsock, which includes <windows.h> itself, is
// read under them too (winsock_api.h).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

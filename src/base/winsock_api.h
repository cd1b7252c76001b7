#pragma once
// Winsock 2 under the library's Windows settings, before the rest of Windows: <winsock2.h>
// must come before <windows.h>.
#include "base/windows_settings.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "base/windows_api.h"

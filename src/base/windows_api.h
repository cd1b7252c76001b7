#pragma once
// <windows.h> as every Windows file of the library wants it (windows_settings.h).
#include "base/windows_settings.h"

#include <windows.h>

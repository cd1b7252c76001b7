#pragma once
#include "base/windows_api.h"

// The module that holds the about dialog's resources: QUENDA.dll itself, whoever loaded
// it (the program, when the code is linked into one).
HINSTANCE LibraryInstance();

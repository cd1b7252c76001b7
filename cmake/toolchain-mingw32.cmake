# Cross-builds QUENDA.dll for 32-bit Windows with mingw-w64's posix thread model (the
# win32 model of Debian's GCC 12 lacks std::thread, std::mutex, std::condition_variable).
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QUENDA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUENDA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUENDA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUENDA_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${QUENDA_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${QUENDA_MINGW_PREFIX}-objdump)

# Headers and libraries of the target only; programs (cmake, sh, objdump) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QUENDA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The oldest Windows the DLL and the programs built with it run on, stated in their PE
# headers (an older loader refuses such a program by its version, not by a missing entry
# point): Windows Vista (6.0), the first with CancelIoEx, GetTickCount64 and the thread
# pool's FreeLibraryWhenCallbackReturns.
# tests/win/check_windows_version.cmake keeps it in step with what the DLL imports.
set(QUENDA_WINDOWS_VERSION 6.0)
string(REPLACE "." ";" QUENDA_WINDOWS_VERSION_PARTS ${QUENDA_WINDOWS_VERSION})
list(GET QUENDA_WINDOWS_VERSION_PARTS 0 QUENDA_WINDOWS_MAJOR)
list(GET QUENDA_WINDOWS_VERSION_PARTS 1 QUENDA_WINDOWS_MINOR)
add_link_options(
  -Wl,--major-os-version,${QUENDA_WINDOWS_MAJOR} -Wl,--minor-os-version,${QUENDA_WINDOWS_MINOR}
  -Wl,--major-subsystem-version,${QUENDA_WINDOWS_MAJOR}
  -Wl,--minor-subsystem-version,${QUENDA_WINDOWS_MINOR})

# A Release build is what ships: its images are linked stripped (the static C++ runtime
# brings its own debug sections, some 500 KB of the DLL's 900). The other builds keep
# their symbols for the tests' backtraces under Wine.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)

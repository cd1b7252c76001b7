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

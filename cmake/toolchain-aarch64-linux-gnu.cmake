# Cross-builds libquenda.so, the tools and the platform-neutral test suites for 64-bit ARM
# Linux with Debian's aarch64-linux-gnu toolchain; ctest runs the programs under qemu-user.
#   cmake -S . -B build/arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUENDA_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUENDA_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUENDA_CROSS_TRIPLET}-g++)

# Headers and libraries of the target only; programs (cmake, sh) of the host.
set(QUENDA_CROSS_SYSROOT /usr/${QUENDA_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${QUENDA_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config is the host's program: let it see the target's .pc files alone, so that the
# host's libraries (GTK, libmodbus) are never taken for the target's.
set(ENV{PKG_CONFIG_LIBDIR}
  ${QUENDA_CROSS_SYSROOT}/lib/pkgconfig:/usr/lib/${QUENDA_CROSS_TRIPLET}/pkgconfig)

# The test programs run under qemu-user, with the target's loader and libraries from the
# cross toolchain's tree. A -DCMAKE_CROSSCOMPILING_EMULATOR given on the command line wins.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR} -L ${QUENDA_CROSS_SYSROOT})
endif()

# What `cmake --install` adds beside the library and header: a pkg-config file and a CMake
# package, both relocatable, so a consumer finds QUENDA wherever the tree was installed.
include(CMakePackageConfigHelpers)

set(QUENDA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quenda)
set(QUENDA_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUENDA_PC_TO_PREFIX /${QUENDA_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" QUENDA_PC_TO_PREFIX "${QUENDA_PC_TO_PREFIX}")

# The library's name as the linker's -l finds it: QUENDA for the DLL's import library
# (libQUENDA.dll.a), quenda for libquenda.so.
if(WIN32)
  set(QUENDA_PC_LIBRARY QUENDA)
else()
  set(QUENDA_PC_LIBRARY quenda)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/quenda.pc.in ${PROJECT_BINARY_DIR}/quenda.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quenda.pc DESTINATION ${QUENDA_PKGCONFIG_DIR} COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quendaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quendaConfig.cmake INSTALL_DESTINATION ${QUENDA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quendaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quendaConfig.cmake
  ${PROJECT_BINARY_DIR}/quendaConfigVersion.cmake DESTINATION ${QUENDA_CMAKE_DIR} COMPONENT dev)
install(EXPORT quendaTargets NAMESPACE quenda:: DESTINATION ${QUENDA_CMAKE_DIR} COMPONENT dev)

# The import library again under the name Microsoft's linker looks for: an MSVC host links
# QUENDA.lib as it is (the decorated names, each importing its undecorated export).
if(WIN32)
  install(FILES $<TARGET_LINKER_FILE:quenda> DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RENAME QUENDA.lib COMPONENT dev)
endif()

# An install to a system prefix (/usr, /usr/local) tells the loader's cache about the new
# soname, so programs find libquenda.so.1 without LD_LIBRARY_PATH; without root it says
# how. Other prefixes rely on the rpath or LD_LIBRARY_PATH (README), and a staged install
# (DESTDIR) is left to the package manager. Not for the DLL, which has no soname.
if(NOT WIN32)
  install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "" AND CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
      find_program(QUENDA_LDCONFIG ldconfig PATHS /sbin /usr/sbin)
      execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(QUENDA_LDCONFIG AND uid STREQUAL "0")
        message(STATUS "Running ldconfig for ${CMAKE_INSTALL_PREFIX}")
        execute_process(COMMAND ${QUENDA_LDCONFIG})
      else()
        message(STATUS "Run ldconfig as root so that programs find libquenda.so.1")
      endif()
    endif()
  ]] COMPONENT runtime)
endif()

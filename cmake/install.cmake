# What `cmake --install` adds beside the library and header: a pkg-config file and a CMake
# package, both relocatable, so a consumer finds QUENDA wherever the tree was installed.
include(CMakePackageConfigHelpers)

set(QUENDA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quenda)
set(QUENDA_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QUENDA_PC_TO_PREFIX /${QUENDA_PKGCONFIG_DIR} /)
string(REGEX REPLACE "/$" "" QUENDA_PC_TO_PREFIX "${QUENDA_PC_TO_PREFIX}")

configure_file(${PROJECT_SOURCE_DIR}/cmake/quenda.pc.in ${PROJECT_BINARY_DIR}/quenda.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quenda.pc DESTINATION ${QUENDA_PKGCONFIG_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quendaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quendaConfig.cmake INSTALL_DESTINATION ${QUENDA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quendaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quendaConfig.cmake
  ${PROJECT_BINARY_DIR}/quendaConfigVersion.cmake DESTINATION ${QUENDA_CMAKE_DIR})
install(EXPORT quendaTargets NAMESPACE quenda:: DESTINATION ${QUENDA_CMAKE_DIR})

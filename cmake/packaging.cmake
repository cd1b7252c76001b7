# Debian packages from this build's install rules, one per component (scripts/package):
#   runtime -> libquenda1        the shared library
#   about   -> libquenda1-about  the GTK about box module (GTK is more than a headless
#                                gateway wants, so it comes apart from the library)
#   dev     -> libquenda-dev     header, libquenda.so, pkg-config file, CMake package, pages 3, 7
#   tools   -> quenda-tools      quenda-poll, quenda-sim, their pages
#   python  -> python3-quenda    the Python package
# Dependencies are computed: dpkg-shlibdeps for the ELF files, the components' own relations
# (as exact versions) for the rest. What a Debian package needs beyond `cmake --install`
# (no rpath, Debian's Python directory, copyright and changelog) is done to the staged files
# by packaging/debian_layout.cmake, so any configured tree packages alike.
if(WIN32 OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenda)
set(CPACK_PACKAGE_VENDOR "The QUENDA developers")
set(CPACK_PACKAGE_CONTACT "The QUENDA developers <${QUENDA_ABOUT_MAIL}>")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUENDA_ABOUT_WEB}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules then see the packaged prefix, not the staging directory: the Python
# package records /usr/... as its library's place.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# A tree without GTK has no about module, one without Python 3 no Python package, and one
# without the tools none of them: no empty package for those.
set(CPACK_COMPONENTS_ALL runtime dev)
if(TARGET quenda-about)
  list(APPEND CPACK_COMPONENTS_ALL about)
endif()
if(TARGET quenda-poll)
  list(APPEND CPACK_COMPONENTS_ALL tools)
endif()
if(TARGET quenda_wheel)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Each description's first line is the package's summary; CPack takes the lines as they
# stand, so they are kept under 80 characters here.
set(QUENDA_DEB_LONG
  "QUENDA drives up to 255 Modbus channels (serial RTU and ASCII, Modbus TCP)
through a flat C API: items polled in pages, direct reads and writes, typed
values.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libquenda1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
if(TARGET quenda-about)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS libquenda1-about)
endif()
# The loader's cache learns the new soname through dpkg's trigger.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Modbus master library (RTU, ASCII and TCP)
${QUENDA_DEB_LONG}

This package holds the shared library.")

set(CPACK_DEBIAN_ABOUT_PACKAGE_NAME libquenda1-about)
set(CPACK_DEBIAN_ABOUT_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_ABOUT_DEPENDS runtime)
set(CPACK_COMPONENT_ABOUT_DESCRIPTION "Modbus master library - about box
${QUENDA_DEB_LONG}

This package holds the GTK module that shows the library's about box; without
it the library shows none.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libquenda-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION "Modbus master library - development files
${QUENDA_DEB_LONG}

This package holds the header, the pkg-config file, the CMake package and the
manual pages of the functions.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME quenda-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Modbus master and simulated slave for the command line
${QUENDA_DEB_LONG}

This package holds quenda-poll, a command-line master, and quenda-sim, a
simulated slave for trying hosts without hardware.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quenda)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
# Pure Python with no bound on the interpreter's version: any python3 Debian ships, as
# dh_python3 writes it for such a package.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "Modbus master library - Python 3 package
${QUENDA_DEB_LONG}

This package holds the Python module quenda, which drives the library through
ctypes.")

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_layout.cmake)
# What that script needs of this tree: where its copyright and changelog texts are, and
# where this tree installs the Python package.
set(CPACK_QUENDA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_QUENDA_PYTHON_SITEDIR "${QUENDA_PYTHON_SITEDIR}")
include(CPack)

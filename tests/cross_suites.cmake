# The suites of a cross build for another Linux (cmake/toolchain-aarch64-linux-gnu.cmake),
# run by ctest under the toolchain's emulator (qemu-user), with tests/CMakeLists.txt's own
# loop. The target has no libmodbus, Python or GoogleTest of its own, and the emulator
# cannot start a program of the target from another one, so a test file that needs an
# independent peer, an X server or the tools as programs stays out; the rest of each suite
# runs as on the host.

set(QUENDA_CROSS_SUITES channel direct frame platform polling protocol serial
  CACHE STRING "The test folders a cross build for another Linux builds and runs")

# GoogleTest, cross-built from Debian's sources (googletest package), which name it
# GTest::gtest and GTest::gtest_main as the host's package does.
set(QUENDA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${QUENDA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
# No libmodbus for the target: the fixtures that use it are left out.
add_library(PkgConfig::MODBUS INTERFACE IMPORTED)

# What qemu-user (Debian's 7.2) cannot pass to a terminal: the termios2 record (TCGETS2
# fails with ENOSYS, so no rate by number) and the mark/space parity bit (CMSPAR is
# dropped). The tests that need them stay out under it; a board runs them all. Tests are
# discovered when ctest runs them, so that building never needs the emulator.
set(QUENDA_DISCOVERY_ARGS DISCOVERY_MODE PRE_TEST)
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "qemu")
  list(APPEND QUENDA_DISCOVERY_ARGS TEST_FILTER "-SerialPort.LineSettingsReachTheDevice:\
SerialPort.EveryOpenSetsTheSameSpeedBothWays:\
SerialReopen.EveryOpenWithAnyParityAndSizeSucceedsAndExchanges")
endif()

# The headers of a peer the target lacks (names or their beginnings), then the suites' own
# headers that include one.
set(peer_headers libmodbus_ pymodbus_ python_peer process\\.h x_session\\.h)
file(GLOB suite_headers ${CMAKE_CURRENT_SOURCE_DIR}/*/*.h)
foreach(header ${suite_headers})
  list(JOIN peer_headers "|" names)
  file(STRINGS ${header} hits REGEX "#include \"([a-z]+/)?(${names})")
  if(hits)
    get_filename_component(name ${header} NAME)
    string(REPLACE "." "\\." name ${name})
    list(APPEND peer_headers ${name})
  endif()
endforeach()
list(JOIN peer_headers "|" names)
set(QUENDA_PEER_INCLUDE "#include \"([a-z]+/)?(${names})")

function(quenda_runnable_here list)
  set(kept "")
  foreach(path ${${list}})
    file(STRINGS ${path} hits REGEX "${QUENDA_PEER_INCLUDE}")
    if(NOT hits)
      list(APPEND kept ${path})
    endif()
  endforeach()
  set(${list} ${kept} PARENT_SCOPE)
endfunction()

# quenda-poll against quenda-sim, both of the target, over loopback TCP and a
# pseudo-terminal.
if(TARGET quenda-poll AND TARGET quenda-sim)
  add_test(NAME cross.PollAgainstSimOverTcpAndPty
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/cross_session.sh $<TARGET_FILE:quenda-sim>
      $<TARGET_FILE:quenda-poll> ${PROJECT_SOURCE_DIR}/examples/sim-memory.txt
      ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(cross.PollAgainstSimOverTcpAndPty PROPERTIES LABELS session TIMEOUT 120)
endif()

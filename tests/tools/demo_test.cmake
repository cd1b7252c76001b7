# Runs scripts/demo as a user would, with every package of the test set reported missing:
# the demo asks only for the build set, so it still builds and polls.
execute_process(COMMAND ${SOURCE_DIR}/scripts/install-deps --list test
  OUTPUT_VARIABLE test_only OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR test_only STREQUAL "")
  message(FATAL_ERROR "install-deps --list test failed (${rc})")
endif()
string(REGEX REPLACE "[ \n]+" " " test_only "${test_only}")
set(ENV{QUENDA_DEPS_PRETEND_MISSING} "${test_only}")
set(ENV{QUENDA_DEMO_BUILD_DIR} ${WORK_DIR})
execute_process(COMMAND ${SOURCE_DIR}/scripts/demo --duration 1 -i 300
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 280)
# The counter, the float sine as a float, the fixed values.
if(NOT rc EQUAL 0 OR NOT out MATCHES "on-line"
   OR NOT out MATCHES "\\[1\\] [0-9]+ \\[2\\] -?[0-9]+\\.[0-9]+(e-[0-9]+)? \\[4\\] 4 ")
  message(FATAL_ERROR "scripts/demo with the test set missing: status ${rc}\n${out}\n${err}")
endif()
message(STATUS "${out}")

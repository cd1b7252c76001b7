# One page: scdoc turns SOURCE into roff at OUTPUT, and gzip (when GZIP is set) packs a copy
# beside it for the install. A warning of scdoc fails the build as an error does. The test
# renders each page through this script too, so it checks what is installed.
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${OUTPUT}
  ERROR_VARIABLE messages RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "scdoc refused ${SOURCE}: ${messages}")
endif()
# Names such as QUENDA_OPTION_DIRECT_WHILE_STARTED read badly split at a hyphen or spread
# out to a justified line: no hyphenation, ragged right.
file(READ ${OUTPUT} roff)
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n.ad l\n" roff "${roff}")
file(WRITE ${OUTPUT} "${roff}")
if(GZIP)
  execute_process(COMMAND ${GZIP} -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${OUTPUT}")
  endif()
endif()

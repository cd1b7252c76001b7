# Installs the build in BUILD_DIR into a fresh prefix under WORK_DIR, then configures,
# builds and runs the consumer project against it with find_package and with pkg-config,
# builds it once more with the README's one-line pkg-config command, and runs the installed
# quenda-poll: all without LD_LIBRARY_PATH, as the README says they run.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  message(STATUS "${out}")
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB_RECURSE sonames ${prefix}/*/libquenda.so.1)
if(NOT sonames)
  message(FATAL_ERROR "no libquenda.so.1 (versioned soname) under ${prefix}")
endif()
get_filename_component(libdir ${sonames} DIRECTORY)

foreach(way cmake pkgconfig)
  set(build ${WORK_DIR}/${way})
  set(use_pc OFF)
  if(way STREQUAL "pkgconfig")
    set(use_pc ON)
  endif()
  # Only the installed tree may be found: no path into the source or build tree is given.
  set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
  # A sanitized library needs a sanitized program to load it.
  set(flags "")
  if(SANITIZE)
    set(flags -fsanitize=${SANITIZE})
  endif()
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DQUENDA_USE_PKGCONFIG=${use_pc}
    -DCMAKE_C_FLAGS=${flags} -DCMAKE_CXX_FLAGS=${flags} -DCMAKE_EXE_LINKER_FLAGS=${flags})
  run(${CMAKE_COMMAND} --build ${build})
  run(${build}/consumer_c)
  run(${build}/consumer_cpp)
endforeach()

# The README: cc myapp.c $(pkg-config --cflags --libs quenda) -Wl,-rpath,$(pkg-config
# --variable=libdir quenda), for a prefix the loader does not search.
set(flags_text "")
if(SANITIZE)
  set(flags_text -fsanitize=${SANITIZE})
endif()
run(sh -c "cc ${flags_text} ${CONSUMER_DIR}/main.c $(pkg-config --cflags --libs quenda) \
  -Wl,-rpath,$(pkg-config --variable=libdir quenda) -o ${WORK_DIR}/readme_consumer")
run(${WORK_DIR}/readme_consumer)
if(NOT SANITIZE)
  run(${prefix}/bin/quenda-poll --version)
endif()

# Run by CPack on the staged components (CPACK_TEMPORARY_DIRECTORY/<component>/usr/...)
# before it makes the packages: what a Debian package wants beyond what `cmake --install`
# lays out, whatever prefix or site directory the packaged tree was configured with.
set(stage ${CPACK_TEMPORARY_DIRECTORY})

# The build tree's programs find the library through an rpath; a packaged one finds it
# where the loader looks (/usr/lib), and Debian forbids the rpath.
function(quenda_remove_rpaths component)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${stage}/${component}/usr/bin/*
    ${stage}/${component}/usr/lib/*.so*)
  foreach(file ${files})
    if(NOT IS_SYMLINK ${file})
      file(READ ${file} magic LIMIT 4 HEX)
      if(magic STREQUAL "7f454c46")
        file(RPATH_REMOVE FILE ${file})
      endif()
    endif()
  endforeach()
endfunction()

# Debian's python3 of any version looks in /usr/lib/python3/dist-packages.
function(quenda_move_python component)
  set(from ${stage}/${component}/usr/${CPACK_QUENDA_PYTHON_SITEDIR})
  set(to ${stage}/${component}/usr/lib/python3/dist-packages)
  if(from STREQUAL to OR NOT IS_DIRECTORY ${from})
    return()
  endif()
  file(MAKE_DIRECTORY ${to})
  file(RENAME ${from}/quenda ${to}/quenda)
  # Leave no empty directories of the old place behind.
  while(NOT from STREQUAL ${stage}/${component}/usr)
    file(GLOB left ${from}/*)
    if(left)
      break()
    endif()
    file(REMOVE_RECURSE ${from})
    get_filename_component(from ${from} DIRECTORY)
  endwhile()
endfunction()

# Every package carries the copyright file and a changelog (gzip -9n, as Debian wants).
function(quenda_add_docs component package)
  set(doc ${stage}/${component}/usr/share/doc/${package})
  file(MAKE_DIRECTORY ${doc})
  configure_file(${CPACK_QUENDA_PACKAGING_DIR}/copyright ${doc}/copyright COPYONLY)
  set(PACKAGE ${package})
  set(VERSION ${CPACK_PACKAGE_VERSION})
  set(MAINTAINER ${CPACK_PACKAGE_CONTACT})
  string(TIMESTAMP DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CPACK_QUENDA_PACKAGING_DIR}/changelog.in ${doc}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${doc}/changelog RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n of ${doc}/changelog failed")
  endif()
endfunction()

foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  quenda_remove_rpaths(${component})
  quenda_add_docs(${component} ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
endforeach()
quenda_move_python(python)
# dpkg-shlibdeps is to find libquenda.so.1, which the tools need, among the staged files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${stage}/runtime/usr/lib)

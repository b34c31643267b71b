# SPDX-License-Identifier: MIT
# Run by cpack once every component is installed into its staging folder,
# before any package is made (CPACK_PRE_BUILD_SCRIPTS).
#
# CPack runs dpkg-shlibdeps in each package's staging folder. For the
# program, the libraries it needs from the runtime package are not on the
# system yet: they are being packaged beside it. dpkg-shlibdeps finds such
# libraries, and the dependency each one gives, in debian/<package>/ of the
# folder it runs in, with the package's shlibs file in
# debian/<package>/DEBIAN/shlibs, the layout debhelper builds packages in.
# This lays a copy of the runtime package out so beside the staging folders
# and links it from debian/ in the program's. The link, not a copy, is what
# the program's staging folder holds: CPack takes every file there for the
# program's own, until it removes debian/ before it packs the program.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(program ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_SCROLLVIEW_PROGRAM_COMPONENT})
set(runtime ${CPACK_TEMPORARY_DIRECTORY}/${CPACK_SCROLLVIEW_RUNTIME_COMPONENT})
if(NOT IS_DIRECTORY ${program} OR NOT IS_DIRECTORY ${runtime})
  return()  # a library-only build: no program to find the libraries for
endif()
set(package ${CPACK_DEBIAN_SCROLLVIEWTIMER_RUNTIME_PACKAGE_NAME})
set(layout ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps/${package})
file(REMOVE_RECURSE ${layout})
file(COPY ${runtime}/ DESTINATION ${layout})
file(MAKE_DIRECTORY ${program}/debian)
file(CREATE_LINK ${layout} ${program}/debian/${package} SYMBOLIC)

# One line per shared object, as CPack writes into the runtime package's own
# shlibs file: <library> <SONAME version> <package> (>= <version>).
find_program(READELF readelf REQUIRED)
file(GLOB_RECURSE objects LIST_DIRECTORIES false ${runtime}/*.so.*)
set(shlibs "")
foreach(object IN LISTS objects)
  if(IS_SYMLINK ${object})
    continue()
  endif()
  execute_process(COMMAND ${READELF} -d ${object} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
  if(dynamic MATCHES "\\(SONAME\\)[^\n]*\\[([^]\n]+)\\.so\\.([^]\n]+)\\]")
    string(APPEND shlibs "${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${package} (>= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})\n")
  endif()
endforeach()
if(NOT shlibs)
  message(FATAL_ERROR "no shared object with a SONAME in ${runtime}")
endif()
file(WRITE ${layout}/DEBIAN/shlibs "${shlibs}")

# SPDX-License-Identifier: MIT
# The libraries that are installed, as the package ScrollViewTimer (and the
# Debian runtime and development packages). Only these are built shared when
# BUILD_SHARED_LIBS is on; every other library of the tree (forms, graphics,
# ui, anything only the program uses) stays static and is linked into the
# program, so no shared object is built that nothing installs.
# Their targets are named scrollview_<name>, so that a project that adds this
# tree keeps short names such as msgbox to itself; everyone, the tree
# included, links them as ScrollViewTimer::<name>, the name the installed
# package exports.
set(SCROLLVIEW_PACKAGE_NAMES timesvc msgbox classlib_core mmtimer)
list(TRANSFORM SCROLLVIEW_PACKAGE_NAMES PREPEND scrollview_ OUTPUT_VARIABLE SCROLLVIEW_PACKAGE_TARGETS)

# scrollview_library(<name> OUTPUT <file name> SOURCES <source>...)
#
# A library of this project. Its public headers live in include/scrollview/
# beside its sources and are included as <scrollview/...>, in the tree and
# installed alike. One of SCROLLVIEW_PACKAGE_NAMES is built static or
# shared as BUILD_SHARED_LIBS says (its target is scrollview_<name>), any
# other static (its target is <name>); always position-independent (a
# static archive may end up in a consumer's shared library), and linked as
# ScrollViewTimer::<name>. The
# headers need C++17 of their users; the sources are C++20.
#
# Symbols are hidden unless marked SCROLLVIEW_API (<scrollview/Export.h>); a
# shared library also passes the linker a version script (exports.map) that
# keeps only names of the project's namespace and the C API, so that template
# instantiations of the standard library used inside it stay private too.
function(scrollview_library name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT" "SOURCES")
  if(name IN_LIST SCROLLVIEW_PACKAGE_NAMES)
    set(target scrollview_${name})
    add_library(${target} ${ARG_SOURCES})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  else()
    set(target ${name})
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  add_library(ScrollViewTimer::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_17 PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME scrollview_${ARG_OUTPUT}
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  get_target_property(type ${target} TYPE)
  # A static package exports nothing (<scrollview/Export.h>). The program's
  # own static libraries follow the package: with shared ones they call into
  # them, and must see the exports.
  if(NOT BUILD_SHARED_LIBS)
    target_compile_definitions(${target} PRIVATE SCROLLVIEW_STATIC)
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(script ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
    # The libraries need one another. Installed outside the loader's own
    # folders (a prefix under the home folder) each finds its siblings
    # through its own run path: a program's run path does not reach the
    # libraries its libraries need. In the loader's folders (the Debian
    # packages) no run path is set, as lintian asks.
    if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endif()
endfunction()

# SPDX-License-Identifier: MIT
# The libraries that are installed, as the package ScrollViewTimer (and the
# Debian runtime and development packages). Only these are built shared when
# BUILD_SHARED_LIBS is on; every other library of the tree (forms, graphics,
# ui, anything only the program uses) stays static and is linked into the
# program, so no shared object is built that nothing installs.
set(SCROLLVIEW_PACKAGE_TARGETS timesvc msgbox classlib_core mmtimer)

# scrollview_library(<target> OUTPUT <file name> SOURCES <source>...)
#
# A library of this project. Its public headers live in include/scrollview/
# beside its sources and are included as <scrollview/...>, in the tree and
# installed alike. One of SCROLLVIEW_PACKAGE_TARGETS is built static or
# shared as BUILD_SHARED_LIBS says, any other static; always
# position-independent (a static archive may end up in a consumer's shared
# library), and known to consumers as ScrollViewTimer::<target> too. The
# headers need C++17 of their users; the sources are C++20.
#
# Symbols are hidden unless marked SCROLLVIEW_API (<scrollview/Export.h>); a
# shared library also passes the linker a version script (exports.map) that
# keeps only names of the project's namespace and the C API, so that template
# instantiations of the standard library used inside it stay private too.
function(scrollview_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT" "SOURCES")
  if(target IN_LIST SCROLLVIEW_PACKAGE_TARGETS)
    add_library(${target} ${ARG_SOURCES})
  else()
    add_library(${target} STATIC ${ARG_SOURCES})
  endif()
  add_library(ScrollViewTimer::${target} ALIAS ${target})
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
  endif()
endfunction()

# SPDX-License-Identifier: MIT
# scrollview_library(<target> OUTPUT <file name> [INTERNAL] SOURCES <source>...)
#
# A library of this project. Its public headers live in include/scrollview/
# beside its sources and are included as <scrollview/...>, in the tree and
# installed alike. Built static or shared as BUILD_SHARED_LIBS says (always
# static with INTERNAL: the program's own libraries, which are not part of
# the installed package), always position-independent (a static archive may
# end up in a consumer's shared library), and known to consumers as
# ScrollViewTimer::<target> too. The headers need C++17 of their users; the
# sources are C++20.
#
# Symbols are hidden unless marked SCROLLVIEW_API (<scrollview/Export.h>); a
# shared library also passes the linker a version script that keeps only
# names of the project's namespace and the C API, so that template
# instantiations of the standard library used inside it stay private too.
function(scrollview_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "INTERNAL" "OUTPUT" "SOURCES")
  if(ARG_INTERNAL)
    add_library(${target} STATIC ${ARG_SOURCES})
  else()
    add_library(${target} ${ARG_SOURCES})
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
  if(type STREQUAL "SHARED_LIBRARY")
    set(script ${PROJECT_SOURCE_DIR}/cmake/exports.map)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# SPDX-License-Identifier: MIT
# scrollview_library(<target> OUTPUT <file name> SOURCES <source>...)
#
# A library of this project. Its public headers live in include/scrollview/
# beside its sources and are included as <scrollview/...>, in the tree and
# installed alike. Built static or shared as BUILD_SHARED_LIBS says, always
# position-independent (a static archive may end up in a consumer's shared
# library), and known to consumers as ScrollViewTimer::<target> too. The
# headers need C++17 of their users; the sources are C++20.
function(scrollview_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT" "SOURCES")
  add_library(${target} ${ARG_SOURCES})
  add_library(ScrollViewTimer::${target} ALIAS ${target})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_17 PRIVATE cxx_std_20)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME scrollview_${ARG_OUTPUT}
    POSITION_INDEPENDENT_CODE ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()

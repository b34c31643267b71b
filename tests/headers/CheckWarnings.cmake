# SPDX-License-Identifier: MIT
# Run by CTest in script mode. Every header the library installs compiles
# with no warning under the flags a careful user builds with, as C++17 and
# C++20, with g++ and clang++; the C header also as C99 with gcc and clang.
# HEADERS: the headers (file names under scrollview/); C_HEADERS: those that
# are C too; INCLUDE_DIRS: where they are; WORK_DIR: a scratch folder.
cmake_minimum_required(VERSION 3.24)
set(flags -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2 -Werror -fsyntax-only)
set(includes)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND includes -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})
# One source per compiler and standard that includes every header twice (each
# must also be guarded): a warning in any header shows in it. That each
# header compiles on its own is header_check's part. A template warns only
# where it is instantiated: the C++ source also calls Format as a user may,
# with no arguments (-Wformat-security is an error in Debian's builds).
function(check compiler language standard)
  set(text "")
  foreach(header IN LISTS ARGN)
    string(APPEND text "#include <scrollview/${header}>\n#include <scrollview/${header}>\n")
  endforeach()
  string(MAKE_C_IDENTIFIER "${language}_${standard}" tag)
  set(source ${WORK_DIR}/${tag}.${language})
  if(language STREQUAL "cpp")
    string(APPEND text "std::string scrollview_format_check() { return scrollview::Format(\"%%\") + scrollview::Format(\"%d\", 1); }\n")
  endif()
  file(WRITE ${source} "${text}int scrollview_header_check;\n")
  execute_process(COMMAND ${compiler} -std=${standard} ${flags} ${includes} ${source}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "${compiler} -std=${standard}:\n${out}${err}")
  endif()
endfunction()
foreach(pair "${GXX};${GCC}" "${CLANGXX};${CLANG}")
  list(GET pair 0 cxx)
  list(GET pair 1 cc)
  foreach(standard c++17 c++20)
    check(${cxx} cpp ${standard} ${HEADERS})
  endforeach()
  check(${cc} c c99 ${C_HEADERS})
endforeach()

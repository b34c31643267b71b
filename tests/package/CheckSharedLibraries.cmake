# SPDX-License-Identifier: MIT
# Run by CTest in script mode. Builds the library alone as shared libraries
# (no Qt, no tests), installs it into a scratch prefix and checks it as users
# of a shared library meet it:
#   - each library exports exactly the symbols listed in exports/<library>.txt
#     (demangled, one per line): a new export is a decision, not an accident;
#   - a CMake consumer of TMMTimer runs without LD_LIBRARY_PATH;
#   - a C99 program compiles warning-free against the C header and runs;
#   - a program that dlopens the service finds its functions by name;
#   - a C++ program with its own TObject, TComponent, kOpInsert, MB_OK and
#     Exception builds, and its TComponent does not replace the library's.
# SOURCE_DIR, WORK_DIR, GENERATOR, CXX_COMPILER, C_COMPILER come from CTest.
# UPDATE=ON rewrites the lists from what the build exports.
cmake_minimum_required(VERSION 3.24)

include(${CMAKE_CURRENT_LIST_DIR}/RunStep.cmake)

function(expect_ticks what)
  if(NOT STEP_OUTPUT MATCHES "ticks: [1-9][0-9]*")
    message(FATAL_ERROR "${what} printed: ${STEP_OUTPUT}")
  endif()
  message(STATUS "${what}: ${STEP_OUTPUT}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
run_step("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
  -DSCROLLVIEW_BUILD_PROGRAM=OFF -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DSCROLLVIEW_BUILD_EXAMPLES=OFF
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
run_step("build" ${CMAKE_COMMAND} --build ${build})
run_step("install" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})

file(GLOB libraries ${prefix}/lib*/libscrollview_*.so.1 ${prefix}/lib*/*/libscrollview_*.so.1)
list(LENGTH libraries count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected the four shared libraries of the package, found: ${libraries}")
endif()
set(mismatch "")
foreach(library IN LISTS libraries)
  get_filename_component(name ${library} NAME)
  string(REGEX REPLACE "\\.so\\.1$" "" name ${name})
  run_step("nm ${name}" nm -D --defined-only -C ${library})
  string(REGEX REPLACE "\n$" "" lines "${STEP_OUTPUT}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(symbols)
  foreach(line IN LISTS lines)
    # "<address> <type> <name>"
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" symbol "${line}")
    list(APPEND symbols "${symbol}")
  endforeach()
  list(REMOVE_DUPLICATES symbols)
  list(SORT symbols)
  string(REPLACE ";" "\n" actual "${symbols}")
  set(kept ${SOURCE_DIR}/tests/package/exports/${name}.txt)
  if(UPDATE)
    file(WRITE ${kept} "${actual}\n")
  endif()
  file(READ ${kept} expected)
  string(REGEX REPLACE "\n$" "" expected "${expected}")
  if(NOT actual STREQUAL expected)
    string(REPLACE "\n" ";" expected_list "${expected}")
    set(added ${symbols})
    list(REMOVE_ITEM added ${expected_list})
    set(removed ${expected_list})
    list(REMOVE_ITEM removed ${symbols})
    string(REPLACE ";" "\n  + " added "${added}")
    string(REPLACE ";" "\n  - " removed "${removed}")
    string(APPEND mismatch "${name} (tests/package/exports/${name}.txt):\n  + ${added}\n  - ${removed}\n")
  endif()
endforeach()
if(mismatch)
  message(FATAL_ERROR "exported symbols differ from the kept lists (+ exported, not listed; - listed, not exported); "
    "if the change is meant, run this script with -DUPDATE=ON:\n${mismatch}")
endif()
message(STATUS "exports match the kept lists")

list(GET libraries 0 first)
get_filename_component(libdir ${first} DIRECTORY)
# A CMake consumer of TMMTimer, run with nothing pointing the loader at the
# prefix: the program's run path names the library it links, and the
# libraries that one needs are found through their own.
set(console ${WORK_DIR}/mmtimer_console)
run_step("configure the TMMTimer consumer" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumers/mmtimer_console
  -B ${console} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
  -DEXAMPLES_DIR=${SOURCE_DIR}/examples -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run_step("build the TMMTimer consumer" ${CMAKE_COMMAND} --build ${console})
unset(ENV{LD_LIBRARY_PATH})
run_step("run the TMMTimer consumer" ${console}/consumer)
expect_ticks("TMMTimer consumer, no LD_LIBRARY_PATH")

set(consumers ${SOURCE_DIR}/tests/package/consumers/c_api)
set(warnings -Wall -Wextra -Wpedantic -Werror)
set(ENV{LD_LIBRARY_PATH} ${libdir})

run_step("compile the C program" ${C_COMPILER} -std=c99 ${warnings} -I${prefix}/include
  ${consumers}/main.c -L${libdir} -lscrollview_timesvc -o ${WORK_DIR}/c_program)
run_step("run the C program" ${WORK_DIR}/c_program)
expect_ticks("C program")

run_step("compile the dlopen user" ${C_COMPILER} -std=c99 ${warnings} ${consumers}/dlopen_user.c -ldl
  -o ${WORK_DIR}/dlopen_user)
run_step("run the dlopen user" ${WORK_DIR}/dlopen_user ${libdir}/libscrollview_timesvc.so.1)
expect_ticks("dlopen user")

run_step("compile the program with names of its own" ${CXX_COMPILER} -std=c++17 ${warnings} -Wshadow
  -I${prefix}/include ${consumers}/own_names.cpp -L${libdir}
  -lscrollview_mmtimer -lscrollview_core -lscrollview_timesvc -lscrollview_msgbox -pthread -o ${WORK_DIR}/own_names)
run_step("run the program with names of its own" ${WORK_DIR}/own_names)
expect_ticks("program with names of its own")

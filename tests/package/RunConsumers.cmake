# SPDX-License-Identifier: MIT
# Run by CTest in script mode. Builds and runs the consumer projects, each a
# separate CMake project outside this tree, against the library as a user
# gets it. MODE:
#   installed  `cmake --install` of this build into a scratch prefix
#   deb        the Debian package from `cpack -G DEB`, unpacked into a scratch root
#   tree       this source tree, through add_subdirectory and FetchContent
# None of them may need Qt: Qt is out of reach while they configure, and no
# consumer program may load a Qt library.
cmake_minimum_required(VERSION 3.24)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(STEP_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# Runs a consumer program: it must count ticks and load no Qt library.
function(check_program what exe)
  run_step("run ${what}" ${exe})
  if(NOT STEP_OUTPUT MATCHES "ticks: [1-9][0-9]*")
    message(FATAL_ERROR "${what} printed: ${STEP_OUTPUT}")
  endif()
  run_step("ldd ${what}" ldd ${exe})
  if(STEP_OUTPUT MATCHES "libQt")
    message(FATAL_ERROR "${what} loads Qt:\n${STEP_OUTPUT}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

function(build_consumer name)
  set(build ${WORK_DIR}/${name})
  run_step("configure ${name}" ${CMAKE_COMMAND} -S ${CONSUMERS}/${name} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DEXAMPLES_DIR=${SOURCE_DIR}/examples ${ARGN})
  run_step("build ${name}" ${CMAKE_COMMAND} --build ${build})
  check_program(${name} ${build}/consumer)
endfunction()

# The plain compiler command a Makefile user would write.
function(build_with_pkg_config prefix)
  file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib*/*/pkgconfig)
  string(REPLACE ";" ":" pc_path "${pc_dirs}")
  set(ENV{PKG_CONFIG_PATH} "${pc_path}")
  foreach(pair "scrollview-timesvc;service_ticker" "scrollview-mmtimer;mmtimer_console")
    list(GET pair 0 module)
    list(GET pair 1 example)
    run_step("pkg-config ${module}" pkg-config --cflags --libs ${module})
    string(STRIP "${STEP_OUTPUT}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(exe ${WORK_DIR}/pkg-config-${example})
    run_step("compile ${example} with pkg-config" ${CXX_COMPILER} ${SOURCE_DIR}/examples/${example}.cpp ${flags} -o ${exe})
    check_program("pkg-config ${example}" ${exe})
  endforeach()
endfunction()

# The installed package must stand on its own, with no path into the sources.
function(check_relocatable prefix)
  file(GLOB_RECURSE package_files ${prefix}/*.cmake ${prefix}/*.pc)
  if(NOT package_files)
    message(FATAL_ERROR "no package files under ${prefix}")
  endif()
  foreach(file IN LISTS package_files)
    file(READ ${file} text)
    foreach(dir ${SOURCE_DIR} ${BUILD_DIR})
      string(FIND "${text}" "${dir}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} refers to ${dir}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(consumers_of_package prefix)
  check_relocatable(${prefix})
  foreach(name service_no_qt mmtimer_console shared_lib)
    build_consumer(${name} -DCMAKE_PREFIX_PATH=${prefix})
  endforeach()
  build_with_pkg_config(${prefix})
endfunction()

set(CONSUMERS ${SOURCE_DIR}/tests/package/consumers)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "installed")
  set(prefix ${WORK_DIR}/prefix)
  run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ScrollViewTimer)
  consumers_of_package(${prefix})
elseif(MODE STREQUAL "deb")
  run_step("cpack" ${CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/deb)
  file(GLOB debs ${WORK_DIR}/deb/*.deb)
  list(LENGTH debs count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb, found: ${debs}")
  endif()
  set(root ${WORK_DIR}/root)
  run_step("unpack" dpkg-deb -x ${debs} ${root})
  foreach(file usr/bin/scrollview usr/share/scrollview/BG.bmp usr/share/applications/scrollview.desktop
               usr/share/icons/hicolor/scalable/apps/scrollview.svg usr/include/scrollview/TMMTimerUnit.h)
    if(NOT EXISTS ${root}/${file})
      message(FATAL_ERROR "the package does not install /${file}")
    endif()
  endforeach()
  file(READ ${root}/usr/share/applications/scrollview.desktop entry)
  if(NOT entry MATCHES "\nPath=/usr/share/scrollview\n")
    message(FATAL_ERROR "the desktop entry does not start the program beside its picture:\n${entry}")
  endif()
  run_step("package fields" dpkg-deb -f ${debs} Package Version Depends)
  message(STATUS "package: ${STEP_OUTPUT}")
  consumers_of_package(${root}/usr)
elseif(MODE STREQUAL "tree")
  foreach(name service_no_qt mmtimer_console shared_lib)
    build_consumer(${name} -DSCROLLVIEW_SOURCE_DIR=${SOURCE_DIR})
  endforeach()
  build_consumer(subdirectory -DSCROLLVIEW_SOURCE_DIR=${SOURCE_DIR})
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

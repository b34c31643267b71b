# Run by CTest in script mode: install, configure the consumer, build, run.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(STEP_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ScrollViewTimer)

# The installed package must stand on its own, with no path into the sources.
file(GLOB package_files ${prefix}/lib*/cmake/ScrollViewTimer/*.cmake)
if(NOT package_files)
  message(FATAL_ERROR "no package files under ${prefix}")
endif()
foreach(file IN LISTS package_files)
  file(READ ${file} text)
  string(FIND "${text}" "${SOURCE_DIR}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} refers to the source tree ${SOURCE_DIR}")
  endif()
endforeach()

set(configure_args
  -S ${CONSUMER_SOURCE} -B ${consumer_build} -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
if(QT6_DIR)
  list(APPEND configure_args -DQt6_DIR=${QT6_DIR})
endif()
if(SANITIZE)
  # The installed libraries carry the sanitizer's calls; the program needs its runtime.
  list(APPEND configure_args -DCMAKE_CXX_FLAGS=-fsanitize=${SANITIZE} -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=${SANITIZE})
endif()
run_step("configure the consumer" ${CMAKE_COMMAND} ${configure_args})
run_step("build the consumer" ${CMAKE_COMMAND} --build ${consumer_build})
run_step("run the consumer" ${consumer_build}/timer_consumer)
message(STATUS "consumer printed: ${STEP_OUTPUT}")
if(NOT STEP_OUTPUT MATCHES "ticks: [1-9][0-9]*")
  message(FATAL_ERROR "unexpected consumer output: ${STEP_OUTPUT}")
endif()

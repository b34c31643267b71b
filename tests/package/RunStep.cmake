# SPDX-License-Identifier: MIT
# run_step(<what> <command>...): runs a command of a package test in script
# mode; stops the test with its output when it fails. Its standard output and
# error are left in STEP_OUTPUT and STEP_ERROR.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(STEP_OUTPUT "${out}" PARENT_SCOPE)
  set(STEP_ERROR "${err}" PARENT_SCOPE)
endfunction()

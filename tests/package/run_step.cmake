# Helpers of the package checks: the build's settings, and one step that
# must succeed.
include("${SETTINGS}")

# Runs the command given as arguments; a failure ends the check with the
# command's output.
function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}")
  endif()
endfunction()

# Configures the example host in DIRECTORY with the build's settings and the
# further arguments, builds it and runs its test.
function(build_and_test_example DIRECTORY)
  file(REMOVE_RECURSE "${DIRECTORY}")
  run_step(${CMAKE_COMMAND} -S "${SOURCE_DIR}/examples" -B "${DIRECTORY}" ${CONFIGURE_ARGS} ${ARGN})
  run_step(${CMAKE_COMMAND} --build "${DIRECTORY}")
  run_step(${CMAKE_CTEST_COMMAND} --test-dir "${DIRECTORY}" --output-on-failure --no-tests=error)
endfunction()

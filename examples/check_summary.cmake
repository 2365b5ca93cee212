# Runs the example host on the samples, from their directory so that the
# names it prints are the files' own, and compares its output with the
# expected summary. A file that is not a GIF must be refused with status 1.
#
#   cmake -DPROGRAM=... [-DRUNNER=emulator;args] -DSAMPLES=DIR -DEXPECTED=FILE -P check_summary.cmake
set(QXGIF_SAMPLE_FILES animated.gif interlaced.gif no_colour_table.gif two_colour.gif)
execute_process(COMMAND ${RUNNER} "${PROGRAM}" ${QXGIF_SAMPLE_FILES}
                WORKING_DIRECTORY "${SAMPLES}" RESULT_VARIABLE status OUTPUT_VARIABLE output)
string(REPLACE "\r\n" "\n" output "${output}") # Windows' text mode
file(READ "${EXPECTED}" expected)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "exit status ${status}; the summary:\n${output}\nexpected (${EXPECTED}):\n${expected}")
endif()

execute_process(COMMAND ${RUNNER} "${PROGRAM}" "${EXPECTED}" RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1 OR NOT output STREQUAL "" OR NOT errors MATCHES "refused")
  message(FATAL_ERROR "a text file: exit status ${status}, stdout '${output}', stderr '${errors}'")
endif()

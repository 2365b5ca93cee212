# Runs frame_digest on each sample, from their directory, and compares what
# it prints with the digests expected; a file that is not there must be
# refused with status 2.
#
#   cmake -DPROGRAM=... [-DRUNNER=emulator;args] -DSAMPLES=DIR -DEXPECTED=FILE -P check_digests.cmake
set(QXGIF_SAMPLE_FILES animated.gif interlaced.gif no_colour_table.gif two_colour.gif)
set(output "")
foreach(sample IN LISTS QXGIF_SAMPLE_FILES)
  execute_process(COMMAND ${RUNNER} "${PROGRAM}" "${sample}"
                  WORKING_DIRECTORY "${SAMPLES}" RESULT_VARIABLE status OUTPUT_VARIABLE frames)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${sample}: exit status ${status}")
  endif()
  string(APPEND output "${sample}\n${frames}")
endforeach()
file(READ "${EXPECTED}" expected)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "the digests:\n${output}\nexpected (${EXPECTED}):\n${expected}")
endif()

execute_process(COMMAND ${RUNNER} "${PROGRAM}" "${SAMPLES}/no-such-file.gif" RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 2 OR NOT output STREQUAL "" OR errors STREQUAL "")
  message(FATAL_ERROR "a missing file: exit status ${status}, stdout '${output}', stderr '${errors}'")
endif()

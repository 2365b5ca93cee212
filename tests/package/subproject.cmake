# The example host with the reader's sources as a part of its project
# (add_subdirectory, as FetchContent does): it builds and passes, and of the
# reader only the library is configured, so nothing of its tests, tools or
# benchmark is built or needed; then once more with the animation library.
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

set(build "${WORK_DIR}/subproject")
build_and_test_example("${build}" "-DQXGIFRDR_SOURCE_DIR=${SOURCE_DIR}")

file(GLOB parts LIST_DIRECTORIES true RELATIVE "${build}/qxgifrdr" "${build}/qxgifrdr/*")
list(FILTER parts EXCLUDE REGEX "\\.(cmake|txt)$|^Makefile$|^CMakeFiles$")
if(NOT parts STREQUAL "src")
  message(FATAL_ERROR "configured of the reader: ${parts}; expected only src")
endif()
# The plug-in and, on Windows, its import library; no static library for
# the tests.
file(GLOB archives RELATIVE "${build}/qxgifrdr/src" "${build}/qxgifrdr/src/*.a")
list(FILTER archives EXCLUDE REGEX "\\.dll\\.a$")
if(archives)
  message(FATAL_ERROR "built of the reader beside the plug-in: ${archives}")
endif()

# With the animation library asked for, the units and the plain host it is
# built over come too, and nothing of the tests; its example passes.
if(NOT WINDOWS)
  set(build "${WORK_DIR}/subproject-qxanim")
  build_and_test_example("${build}" "-DQXGIFRDR_SOURCE_DIR=${SOURCE_DIR}" -DQXGIF_BUILD_QXANIM=ON)
  file(GLOB parts LIST_DIRECTORIES true RELATIVE "${build}/qxgifrdr" "${build}/qxgifrdr/*")
  list(FILTER parts EXCLUDE REGEX "\\.(cmake|txt)$|^Makefile$|^CMakeFiles$")
  if(NOT parts STREQUAL "host;qxanim;src")
    message(FATAL_ERROR "configured of the reader with qxanim: ${parts}; expected host, qxanim and src")
  endif()
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${build}" -N OUTPUT_VARIABLE tests)
  if(NOT tests MATCHES "Example.DigestsOfTheSamples")
    message(FATAL_ERROR "frame_digest was not built and tested:\n${tests}")
  endif()
endif()

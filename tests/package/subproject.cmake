# The example host with the reader's sources as a part of its project
# (add_subdirectory, as FetchContent does): it builds and passes, and of the
# reader only the library is configured, so nothing of its tests, tools or
# benchmark is built or needed.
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

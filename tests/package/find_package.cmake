# The example host built against the installed prefix with
# find_package(qxgifrdr CONFIG), which must find that prefix's package.
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

set(build "${WORK_DIR}/find_package")
# A cross build finds packages only below its find roots: the prefix is one.
build_and_test_example("${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}" "-DCMAKE_FIND_ROOT_PATH=${PREFIX}")

file(STRINGS "${build}/CMakeCache.txt" found REGEX "^qxgifrdr_DIR:")
if(NOT found STREQUAL "qxgifrdr_DIR:PATH=${PREFIX}/${LIBDIR}/cmake/qxgifrdr")
  message(FATAL_ERROR "the package came from elsewhere: ${found}")
endif()
